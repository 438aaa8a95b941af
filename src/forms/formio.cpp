// Opens, reads and writes the files of the forms without a dialogue, and words their diagnostics;
// what each form reads and writes is left to its own file.
#include "forms/formio.h"

#include "reader/fileowner.h"
#include "reader/shown.h"
#include "reader/textfile.h"
#include "structure/chipfile.h"
#include "structure/structureowner.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sigtable::forms {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// Puts all of TEXT on standard error, in one call unless the kernel takes less.
void write_error(const std::string &text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

// The escape of the control byte C inside $'...'.
std::string escape_of(unsigned char c) {
  switch (c) {
  case '\a':
    return "\\a";
  case '\b':
    return "\\b";
  case '\t':
    return "\\t";
  case '\n':
    return "\\n";
  case '\v':
    return "\\v";
  case '\f':
    return "\\f";
  case '\r':
    return "\\r";
  default:
    break;
  }
  std::array<char, 8> octal{};
  std::snprintf(octal.data(), octal.size(), "\\%03o", c);
  return octal.data();
}

// The cut lines as far as they are listed, their count past that, and a cut end, where an editor jumps
// to them; the end-of-file mark after everything else, as the file's end comes last.
void warn_notes(const char *name, const read_notes &notes, bool whole) {
  for (const cut_line &c : notes.cut) {
    complain("%s:%ld: line too long; only its first %d characters were kept", name, c.line, c.kept);
  }
  long more = notes.lines_cut - static_cast<long>(notes.cut.size());
  if (more > 0) {
    complain("%s: %ld more lines were too long", name, more);
  }
  if (whole && notes.ends_inside) {
    complain("%s: ends inside an entry; the last chip was kept as far as it was read", name);
  }
  if (whole && notes.mark_line != 0) {
    complain("%s:%ld: ends at the end-of-file mark (Ctrl-Z); what follows it was not read", name,
             notes.mark_line);
  }
}

// True when FP writes what standard output writes: when whoever reads it goes away, the run ends as a
// filter's does, without a word.
bool is_standard_output(FILE *fp) {
  struct stat st {};
  struct stat out {};
  return fstat(fileno(fp), &st) == 0 && fstat(STDOUT_FILENO, &out) == 0 && same_file(st, out);
}

bool write_named(const char *name, FILE *in, const char *noun, const output_writer &write,
                 const char *input) {
  open_fault fault = OPEN_OK;
  text_output out;
  if (!create_text_output(name, in, &out, &fault)) {
    if (fault == OPEN_IS_GUARDED) {
      refuse(name, noun, (std::string("is the ") + input).c_str());
    } else if (fault == OPEN_IS_INPUT) {
      // Not read here, but a file would be lost to whoever redirected it, and a pipe could fill for ever.
      refuse(name, noun, "is standard input");
    } else if (fault == OPEN_NO_TEMP) {
      refuse_new_file(out.target, errno);
    } else {
      complain("cannot open %s: %s", quoted_for_message(name).c_str(), std::strerror(errno));
    }
    return false;
  }
  int error = write_text_output(&out, write, out.temporary.empty() && is_standard_output(out.file.fp));
  if (error != 0 && !out.kept.empty()) {
    // Written in place, the file may be cut: the one beside it is whole.
    complain("cannot write %s: %s; the whole new %s is in %s", quoted_for_message(name).c_str(),
             std::strerror(error), noun, quoted_for_message(out.kept.c_str()).c_str());
  } else if (error != 0 && error != ECANCELED) {
    complain("cannot write %s: %s", quoted_for_message(name).c_str(), std::strerror(error));
  }
  return error == 0;
}

} // namespace

bool is_standard_name(const char *name) {
  return std::strcmp(name, "-") == 0;
}

file_owner open_input(const char *name) {
  if (is_standard_name(name)) {
    return file_owner(stdin);
  }
  open_fault fault = OPEN_OK;
  file_owner in = open_text_file(name, "r", nullptr, &fault);
  if (in.fp == nullptr) {
    complain("cannot open %s: %s", quoted_for_message(name).c_str(), std::strerror(errno));
  }
  return in;
}

std::string formatted(const char *format, va_list args) {
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  std::vector<char> text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  return {text.data(), text.size() - 1};
}

// A C variadic, so that the compiler checks each format against its arguments.
void complain(const char *format, ...) { // NOLINT(cert-dcl50-cpp)
  va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  std::string line = "sigtable: ";
  append_shown(line, text.data(), text.size());
  line += '\n';
  write_error(line);
}

std::string quoted_for_message(const char *name) {
  bool plain = *name != '\0';
  bool control = false;
  for (const char *c = name; *c != '\0'; ++c) {
    auto u = static_cast<unsigned char>(*c);
    control = control || is_control(u);
    plain = plain && !is_control(u) && u != ' ' && u != '\'' && u != '"';
  }
  if (plain) {
    return name;
  }
  // A single quote among printable characters reads best in double quotes, where nothing else is special.
  if (!control && std::strchr(name, '\'') != nullptr && std::strpbrk(name, "\"$`\\!") == nullptr) {
    return std::string("\"") + name + "\"";
  }
  std::string s = "'";
  bool escaping = false;
  for (const char *c = name; *c != '\0'; ++c) {
    auto u = static_cast<unsigned char>(*c);
    if (is_control(u)) {
      s += escaping ? "" : "'$'";
      s += escape_of(u);
      escaping = true;
      continue;
    }
    if (escaping) {
      s += "''";
      escaping = false;
    }
    s += u == '\'' ? std::string("'\\''") : std::string(1, *c);
  }
  return s + "'";
}

bool is_input_file(const char *name, FILE *in) {
  struct stat st {};
  if (fstat(fileno(in), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
    return false;
  }
  struct stat out {};
  int got = is_standard_name(name) ? fstat(STDOUT_FILENO, &out) : stat(name, &out);
  return got == 0 && same_file(out, st);
}

void refuse_new_file(const std::string &target, int error) {
  std::size_t slash = target.rfind('/');
  std::string file = slash == std::string::npos ? target : target.substr(slash + 1);
  complain("cannot write a new file in %s: %s; %s is left as it was",
           quoted_for_message(folder_of(target).c_str()).c_str(), std::strerror(error),
           quoted_for_message(file.c_str()).c_str());
}

bool replaceable(const char *name) {
  std::string target = follow_links(name);
  // As the writer refuses it: a file that may not be written is not replaced either.
  if (access(target.c_str(), W_OK) != 0 && errno != ENOENT) {
    complain("cannot open %s: %s", quoted_for_message(name).c_str(), std::strerror(errno));
    return false;
  }
  if (takes_new_file(folder_of(target))) {
    return true;
  }
  refuse_new_file(target, errno);
  return false;
}

void refuse(const char *name, const char *noun, const char *why) {
  std::size_t len = std::strlen(noun);
  const char *verb = len > 0 && noun[len - 1] == 's' ? "are" : "is";
  complain("%s %s; the %s %s not written over it", quoted_for_message(name).c_str(), why, noun, verb);
}

namespace {

// NAME as the shell takes it for the one name after an option.
std::string argument_of(const char *name) {
  return (name[0] == '-' && name[1] != '\0' ? "./" : "") + quoted_for_message(name);
}

// Tells what the reader of NAME mended and why it failed, if it did; false after a failure.
bool tell_read(const char *name, read_fault fault, const read_notes &notes, bool *warned) {
  if (fault == READ_OK && notes.is_kicad_design) {
    *warned = true;
    complain("%s is a KiCad design, not a structure file: draft one with sigtable --import %s",
             quoted_for_message(name).c_str(), argument_of(name).c_str());
    return false;
  }
  warn_notes(name, notes, fault == READ_OK);
  *warned = notes.lines_cut > 0 || notes.ends_inside;
  if (fault == READ_ERROR) {
    complain("cannot read %s: %s", quoted_for_message(name).c_str(), std::strerror(errno));
  } else if (fault == READ_NO_MEMORY) {
    complain("not enough memory to read %s", name);
  }
  return fault == READ_OK;
}

} // namespace

void read_structure_held(FILE *in, held_read *held, structure_file &root) {
  held->notes.cut_limit = CUTS_LISTED;
  held->notes.refuse_kicad_designs = true;
  read_structure(root, in, &held->fault, &held->notes);
}

void read_bytes_held(const char *bytes, std::size_t size, held_read *held, structure_file &root) {
  held->notes.cut_limit = CUTS_LISTED;
  held->notes.refuse_kicad_designs = true;
  read_structure_bytes(root, bytes, size, &held->fault, &held->notes);
}

bool load_structure_held(const char *name, held_read *held, structure_file &root) {
  file_owner in = open_input(name);
  if (in.fp == nullptr) {
    return false;
  }
  read_structure_held(in.fp, held, root);
  return true;
}

bool tell_read(const char *name, const held_read &held) {
  bool warned = false;
  return tell_read(name, held.fault, held.notes, &warned);
}

namespace {

bool read_warned(const char *name, FILE *in, structure_file &root, bool *warned) {
  held_read held;
  read_structure_held(in, &held, root);
  return tell_read(name, held.fault, held.notes, warned);
}

} // namespace

bool read_structure_for_form(const char *name, FILE *in, structure_file &root) {
  bool warned = false;
  return read_warned(name, in, root, &warned);
}

bool load_structure_for_output(const char *name, const char *noun, structure_file &root, bool *warned) {
  *warned = false;
  file_owner in = open_input(name);
  if (in.fp == nullptr) {
    return false;
  }
  if (is_input_file("-", in.fp)) {
    refuse("-", noun, "is the structure file");
    return false;
  }
  return read_warned(name, in.fp, root, warned);
}

namespace {

// WRITE's output into OUT as a terminal should show it: every control byte of it as `?`, as the
// messages show them, so that no escape sequence in a field reaches the screen raw; the line ends and
// tabs stay. False, with errno as WRITE or the memory left it, when it is not written.
bool write_shown(FILE *out, const output_writer &write) {
  char *bytes = nullptr;
  std::size_t size = 0;
  file_owner memory(open_memstream(&bytes, &size));
  if (memory.fp == nullptr) {
    return false;
  }
  bool written = write(memory.fp);
  const int error = errno;
  written = close_output(memory) == 0 && written;
  const std::unique_ptr<char, decltype(&std::free)> held(bytes, &std::free);
  if (!written) {
    errno = error != 0 ? error : errno;
    return false;
  }
  std::string shown;
  shown.reserve(size);
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (c == '\n' || c == '\t' || (c == '\r' && i + 1 < size && bytes[i + 1] == '\n')) {
      append_shown(shown, bytes + start, i - start);
      shown += c;
      start = i + 1;
    }
  }
  append_shown(shown, bytes + start, size - start);
  return std::fwrite(shown.data(), 1, shown.size(), out) == shown.size();
}

} // namespace

bool write_output(const char *name, FILE *in, const char *noun, const output_writer &write,
                  const char *input) {
  if (!is_standard_name(name)) {
    return write_named(name, in, noun, write, input);
  }
  const output_writer shown = [&write](FILE *out) { return write_shown(out, write); };
  int error = write_whole(file_owner(stdout), isatty(STDOUT_FILENO) != 0 ? shown : write, true);
  if (error != 0 && error != ECANCELED) {
    complain("cannot write -: %s", std::strerror(error));
  }
  return error == 0;
}

int run_output_form(const char *option, const char *output, int count, char **names,
                    const std::function<bool(const structure_file &, const char *, FILE *)> &write) {
  if (count < 1 || count > 2) {
    std::fprintf(stderr, "Usage: sigtable %s STRUCTURE [%s]\n", option, output);
    return 2;
  }
  const char *structure = names[0];
  const char *name = count == 2 ? names[1] : "-";
  structure_owner held;
  held.in = open_input(structure);
  if (held.in.fp == nullptr) {
    return 1;
  }
  // The noun of the output, for the refusal to write it over the structure file.
  std::string noun = output;
  for (char &c : noun) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  bool written = false;
  if (is_input_file(name, held.in.fp)) {
    refuse(name, noun.c_str(), "is the structure file");
  } else if (read_structure_for_form(structure, held.in.fp, held.root)) {
    written = write_output(name, held.in.fp, noun.c_str(),
                           [&](FILE *fp) { return write(held.root, structure, fp); });
  }
  return written ? 0 : 1;
}

bool is_folder(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace sigtable::forms
