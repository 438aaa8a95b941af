// The files of --learn. The structure file's bytes are held as the reader read them, and written again
// with the readings learned; a regular file is checked to stand as it was read.
#include "forms/learnio.h"

#include "board/nets.h"
#include "find/probeverdict.h"
#include "forms/searchio.h"
#include "reader/fileowner.h"
#include "reader/shown.h"
#include "reader/textfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sigtable::forms {

using namespace sigtable::reader;
using namespace sigtable::board;
using namespace sigtable::find;
using namespace sigtable::learn;
using namespace sigtable::structure;

namespace {

// True when NOW is the file that ST describes, as it was.
bool is_as_before(const struct stat &now, const struct stat &st) {
  return same_file(now, st) && now.st_size == st.st_size && now.st_mtim.tv_sec == st.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
}

// True when the file ST describes, and now read through IN, is still as it was.
bool is_unchanged(FILE *in, const struct stat &st) {
  struct stat now {};
  return fstat(fileno(in), &now) == 0 && is_as_before(now, st);
}

// True when the structure file of F stands as it was read, and, for a file to be written over it
// (WRITES_IN_PLACE), its name still names it, or what this run last wrote there: an editor saves by renaming
// a new file over the old one, which the open file does not show.
bool stands_as_read(const learn_file &f, bool writes_in_place) {
  struct stat now {};
  return is_unchanged(f.structure.in.fp, f.st) &&
         (!writes_in_place || (stat(f.name, &now) == 0 && is_as_before(now, f.named)));
}

// Says that the structure file of F changed since it was read, or since this run last wrote it; false.
bool changed(const learn_file &f) {
  if (f.written) {
    complain("%s changed after the last reading was written into it; this one is not written",
             quoted_for_message(f.name).c_str());
  } else {
    complain("%s changed while it was read; nothing is learned", quoted_for_message(f.name).c_str());
  }
  return false;
}

// Tells what the reader held of F's structure file, unless F's names look swapped; false after saying
// why.
bool tell_held(learn_file &f, const held_read &held) {
  const char *synopsis = "sigtable --learn STRUCTURE [READINGS [OUTPUT]]";
  f.swapped = f.readings != nullptr && said_swapped(f.name, f.readings, f.structure.root, held, synopsis);
  return !f.swapped && tell_read(f.name, held);
}

// Reads the structure file as the reader reads it, its bytes held: a regular file refused when it
// changed while it was read.
bool read_held_structure(learn_file &f) {
  const long start = std::ftell(f.structure.in.fp);
  f.reread = fstat(fileno(f.structure.in.fp), &f.st) == 0 && S_ISREG(f.st.st_mode) && start >= 0;
  f.named = f.st;
  held_read held;
  read_structure_held(f.structure.in.fp, &held, f.structure.root);
  if (!tell_held(f, held)) {
    return false;
  }
  return !f.reread || is_unchanged(f.structure.in.fp, f.st) || changed(f);
}

// The model and board of the structure file.
bool read_model_and_board(learn_file &f) {
  if (!read_held_structure(f)) {
    return false;
  }
  try {
    f.b = make_board(f.structure.root);
  } catch (const std::bad_alloc &) {
    complain("not enough memory for the nets of %s", f.name);
    return false;
  }
  return true;
}

// TEXT for a message, where a NUL byte would end it: shown as ? as every control byte is.
std::string printable_text(std::string text) {
  for (char &c : text) {
    c = c == '\0' ? '?' : c;
  }
  return text;
}

// Makes the new name in the folder of NAME's file last on the disk, so that a power cut then leaves the
// file as written.
// Where a folder cannot be synced there is nothing more to do.
void sync_folder(const char *name) {
  std::unique_ptr<char, decltype(&std::free)> path(realpath(name, nullptr), &std::free);
  if (path == nullptr) {
    return;
  }
  std::string folder = path.get();
  folder.erase(folder.rfind('/') == 0 ? 1 : folder.rfind('/'));
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// Gives OUT the learned bytes of L: false, after saying why and with errno ECANCELED, when the regular
// file that they were read from no longer stands as it was read (WRITES_IN_PLACE: to be written over it), for
// then they need not be the bytes that were read.
bool put_held(const learning &l, const learn_file &f, bool writes_in_place, const learned_bytes_sink &out) {
  bool put = put_learned(l, out);
  if (f.reread && !stands_as_read(f, writes_in_place)) {
    changed(f);
    errno = ECANCELED;
    return false;
  }
  return put;
}

// Takes every reading of FP, the file NAME, into L; true when every line was taken.
bool read_learned(FILE *fp, const char *name, learning &l, const learn_file &f, bool *failed) {
  std::size_t told = 0;
  bool taken = true;
  bool warned = false;
  *failed =
      !for_each_reading(fp, f.b, name, f.name, &warned, [&](std::uint32_t p, reading_word text, long number) {
        taken = take_learned(l, p, text.text, text.length, number) && taken;
        if (!l.notes.empty()) {
          tell_learned(l, f, name, told, false);
        }
      });
  return taken && !warned;
}

// Tells a note as complain does, or, at the console, as a line of the walk on standard output, where
// the walk's other lines stand. A C variadic, so that the compiler checks each format.
void say(bool console, const char *format, ...) { // NOLINT(cert-dcl50-cpp)
  va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  if (console) {
    write_line(text.data());
  } else {
    complain("%s", text.data());
  }
}

} // namespace

bool load_learn_file(learn_file &f) {
  if (is_standard_name(f.name)) {
    f.structure.in = file_owner(stdin);
  } else {
    open_fault fault = OPEN_OK;
    f.structure.in = open_text_file(f.name, "r", nullptr, &fault);
    if (f.structure.in.fp == nullptr) {
      complain("cannot open %s: %s", quoted_for_message(f.name).c_str(), std::strerror(errno));
      return false;
    }
  }
  return read_model_and_board(f);
}

bool reads_structure(FILE *fp, FILE *in) {
  struct stat a {};
  struct stat b {};
  return fstat(fileno(fp), &a) == 0 && fstat(fileno(in), &b) == 0 &&
         (S_ISREG(a.st_mode) || S_ISFIFO(a.st_mode)) && same_file(a, b);
}

void tell_learned(learning &l, const learn_file &f, const char *readings, std::size_t &told, bool console) {
  const board_record &b = f.b;
  for (; told < l.notes.size(); ++told) {
    const learn_note &n = l.notes[told];
    std::string where =
        readings != nullptr && n.line > 0 ? std::string(readings) + ":" + std::to_string(n.line) + ": " : "";
    std::string at = std::string(f.name) + ":" + std::to_string(n.line) + ": ";
    switch (n.kind) {
    case LEARN_TOO_LONG:
      say(console, "%s%s reads %s, longer than a signature's %zu characters", where.c_str(),
          pin_label(b, n.pin).c_str(), printable_text(n.now).c_str(), SIGNATURE_LENGTH);
      break;
    case LEARN_CONTROL:
    case LEARN_NO_GATE:
    case LEARN_FOREIGN:
      say(console, "%s%s reads %s%s", where.c_str(), pin_label(b, n.pin).c_str(),
          printable_text(n.now).c_str(),
          why_no_signature(n.kind == LEARN_CONTROL   ? READING_CONTROL
                           : n.kind == LEARN_NO_GATE ? READING_NO_GATE
                                                     : READING_FOREIGN));
      break;
    case LEARN_CONFLICT:
      // A pin of mode X has a reading of its own, not its net's.
      if (n.first_pin == n.pin) {
        say(console, "%s%s reads %s, but it read %s at line %ld", where.c_str(), pin_label(b, n.pin).c_str(),
            printable_text(n.now).c_str(), printable_text(n.was).c_str(), n.first_line);
        break;
      }
      say(console, "%s%s reads %s, but its net read %s at line %ld (%s)", where.c_str(),
          pin_label(b, n.pin).c_str(), printable_text(n.now).c_str(), printable_text(n.was).c_str(),
          n.first_line, pin_label(b, n.first_pin).c_str());
      break;
    case LEARN_NO_MODE:
      say(console, "%s%s has no mode character; its signature is not learned", at.c_str(),
          pin_label(b, n.pin).c_str());
      break;
    case LEARN_CHANGED:
      say(console, "%s%s was %s, now %s", at.c_str(), pin_label(b, n.pin).c_str(),
          printable_text(n.was).c_str(), printable_text(n.now).c_str());
      break;
    }
  }
  // Dropped once told, so that readings warned of line after line take no more memory as they go.
  l.notes.clear();
  told = 0;
}

bool write_learned(const learning &l, learn_file &f, const char *output, bool durable) {
  auto write = [&](FILE *fp) {
    learned_bytes_sink out = [fp](const char *text, std::size_t len) {
      return std::fwrite(text, 1, len, fp) == len;
    };
    bool put = put_held(l, f, output == nullptr, out);
    return put && (!durable || (std::fflush(fp) == 0 && fsync(fileno(fp)) == 0));
  };
  if (output != nullptr) {
    return write_output(output, f.structure.in.fp, "output", write);
  }
  // On purpose over the file that was read, which is read no more.
  if (!write_output(f.name, nullptr, "structure file", write)) {
    return false;
  }
  if (durable) {
    sync_folder(f.name);
  }
  // What the name names now is this run's; a file that cannot be told fails the next write's check.
  f.written = true;
  if (stat(f.name, &f.named) != 0) {
    f.named = {};
  }
  return true;
}

int learn_readings(const char *name, const char *output, learning &l, const learn_file &f) {
  file_owner in(is_standard_name(name) ? stdin : std::fopen(name, "r"));
  if (in.fp == nullptr) {
    complain("cannot open %s: %s", quoted_for_message(name).c_str(), std::strerror(errno));
    return -1;
  }
  bool failed = false;
  bool taken = false;
  if (reads_structure(in.fp, f.structure.in.fp)) {
    complain("%s is the structure file; its readings are not read from it", quoted_for_message(name).c_str());
    failed = true;
  } else if (output != nullptr && is_input_file(output, in.fp)) {
    refuse(output, "output", "is the readings file");
    failed = true;
  } else {
    taken = read_learned(in.fp, name, l, f, &failed);
  }
  return failed ? -1 : taken ? 0 : 1;
}

bool is_replaceable(const learn_file &f) {
  struct stat st {};
  if (fstat(fileno(f.structure.in.fp), &st) == 0 && S_ISREG(st.st_mode)) {
    return true;
  }
  complain("%s is not a regular file, which the signatures learned are written into",
           quoted_for_message(f.name).c_str());
  return false;
}

} // namespace sigtable::forms
