// Opens, reads and writes the files of the forms without a dialogue, and words their diagnostics;
// what each form reads and writes is left to its own room.
#include "forms/formio.h"

#include "reader/shown.h"
#include "reader/textfile.h"
#include "structure/chipfile.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool iscontrol(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// Puts all of TEXT on standard error, in one call unless the kernel takes less.
void writeerror(const std::string &text) {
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
std::string escapeof(unsigned char c) {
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
void warnnotes(const char *name, const readnotes &notes, bool whole) {
  for (const cutline &c : notes.cut) {
    complain("%s:%ld: line too long; only its first %d characters were kept", name, c.line, c.kept);
  }
  long more = notes.toolong - static_cast<long>(notes.cut.size());
  if (more > 0) {
    complain("%s: %ld more lines were too long", name, more);
  }
  if (whole && notes.endsinside) {
    complain("%s: ends inside an entry; the last chip was kept as far as it was read", name);
  }
  if (whole && notes.markline != 0) {
    complain("%s:%ld: ends at the end-of-file mark (Ctrl-Z); what follows it was not read", name,
             notes.markline);
  }
}

// True when FP writes what standard output writes: a reader that leaves it ends the run as it ends a
// filter, without a word.
bool isstdout(FILE *fp) {
  struct stat st {};
  struct stat out {};
  return fstat(fileno(fp), &st) == 0 && fstat(STDOUT_FILENO, &out) == 0 && samefile(st, out);
}

bool writenamed(const char *name, FILE *in, const char *noun, const outputwriter &write, const char *input) {
  openfault fault = OPEN_OK;
  textoutput out;
  if (!textcreate(name, in, &out, &fault)) {
    if (fault == OPEN_IS_GUARDED) {
      refuse(name, noun, (std::string("is the ") + input).c_str());
    } else if (fault == OPEN_IS_INPUT) {
      // Not read here, but a file would be lost to whoever redirected it, and a pipe could fill for ever.
      refuse(name, noun, "is standard input");
    } else if (fault == OPEN_NO_TEMP) {
      refusenewfile(out.target, errno);
    } else {
      complain("cannot open %s: %s", quotename(name).c_str(), std::strerror(errno));
    }
    return false;
  }
  int error = writetextoutput(&out, write, out.temp.empty() && isstdout(out.fp));
  if (error != 0 && !out.kept.empty()) {
    // Written in place, the file may be cut: the one beside it is whole.
    complain("cannot write %s: %s; the whole new %s is in %s", quotename(name).c_str(), std::strerror(error),
             noun, quotename(out.kept.c_str()).c_str());
  } else if (error != 0 && error != ECANCELED) {
    complain("cannot write %s: %s", quotename(name).c_str(), std::strerror(error));
  }
  return error == 0;
}

} // namespace

bool isstdname(const char *name) {
  return std::strcmp(name, "-") == 0;
}

FILE *openinput(const char *name) {
  if (isstdname(name)) {
    return stdin;
  }
  openfault fault = OPEN_OK;
  FILE *fp = textopen(name, "r", nullptr, &fault);
  if (fp == nullptr) {
    complain("cannot open %s: %s", quotename(name).c_str(), std::strerror(errno));
  }
  return fp;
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
  appendshown(line, text.data(), text.size());
  line += '\n';
  writeerror(line);
}

std::string quotename(const char *name) {
  bool plain = *name != '\0';
  bool control = false;
  for (const char *c = name; *c != '\0'; ++c) {
    auto u = static_cast<unsigned char>(*c);
    control = control || iscontrol(u);
    plain = plain && !iscontrol(u) && u != ' ' && u != '\'' && u != '"';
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
    if (iscontrol(u)) {
      s += escaping ? "" : "'$'";
      s += escapeof(u);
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

bool isinputfile(const char *name, FILE *in) {
  struct stat st {};
  if (fstat(fileno(in), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
    return false;
  }
  struct stat out {};
  int got = isstdname(name) ? fstat(STDOUT_FILENO, &out) : stat(name, &out);
  return got == 0 && samefile(out, st);
}

void refusenewfile(const std::string &target, int error) {
  std::size_t slash = target.rfind('/');
  std::string file = slash == std::string::npos ? target : target.substr(slash + 1);
  complain("cannot write a new file in %s: %s; %s is left as it was",
           quotename(folderof(target).c_str()).c_str(), std::strerror(error),
           quotename(file.c_str()).c_str());
}

bool replaceable(const char *name) {
  std::string target = followlinks(name);
  // As the writer refuses it: a file that may not be written is not replaced either.
  if (access(target.c_str(), W_OK) != 0 && errno != ENOENT) {
    complain("cannot open %s: %s", quotename(name).c_str(), std::strerror(errno));
    return false;
  }
  if (takesnewfile(folderof(target))) {
    return true;
  }
  refusenewfile(target, errno);
  return false;
}

void refuse(const char *name, const char *noun, const char *why) {
  std::size_t len = std::strlen(noun);
  const char *verb = len > 0 && noun[len - 1] == 's' ? "are" : "is";
  complain("%s %s; the %s %s not written over it", quotename(name).c_str(), why, noun, verb);
}

namespace {

// NAME as the shell takes it for the one name after an option.
std::string argumentof(const char *name) {
  return (name[0] == '-' && name[1] != '\0' ? "./" : "") + quotename(name);
}

// Tells what the reader of NAME mended and why it failed, if it did; false after a failure.
bool tellread(const char *name, readfault fault, const readnotes &notes, bool *warned) {
  if (fault == READ_OK && notes.list) {
    *warned = true;
    complain("%s is a KiCad design, not a structure file: draft one with sigtable --import %s",
             quotename(name).c_str(), argumentof(name).c_str());
    return false;
  }
  warnnotes(name, notes, fault == READ_OK);
  *warned = notes.toolong > 0 || notes.endsinside;
  if (fault == READ_ERROR) {
    complain("cannot read %s: %s", quotename(name).c_str(), std::strerror(errno));
  } else if (fault == READ_NOMEMORY) {
    complain("not enough memory to read %s", name);
  }
  return fault == READ_OK;
}

} // namespace

void readheld(FILE *in, heldread *held, structure &root) {
  held->notes.cutlimit = CUTS_LISTED;
  held->notes.refuselists = true;
  creatstructure(root, in, &held->fault, &held->notes);
}

void readbytesheld(const char *bytes, std::size_t size, heldread *held, structure &root) {
  held->notes.cutlimit = CUTS_LISTED;
  held->notes.refuselists = true;
  creatstructurebytes(root, bytes, size, &held->fault, &held->notes);
}

bool tellread(const char *name, const heldread &held) {
  bool warned = false;
  return tellread(name, held.fault, held.notes, &warned);
}

namespace {

bool readwarned(const char *name, FILE *in, structure &root, bool *warned) {
  heldread held;
  readheld(in, &held, root);
  return tellread(name, held.fault, held.notes, warned);
}

} // namespace

bool readstructure(const char *name, FILE *in, structure &root) {
  bool warned = false;
  return readwarned(name, in, root, &warned);
}

bool loadstructureout(const char *name, const char *noun, structure &root, bool *warned) {
  *warned = false;
  FILE *in = openinput(name);
  if (in == nullptr) {
    return false;
  }
  bool read = false;
  if (isinputfile("-", in)) {
    refuse("-", noun, "is the structure file");
  } else {
    read = readwarned(name, in, root, warned);
  }
  if (in != stdin) {
    std::fclose(in);
  }
  return read;
}

bool writeoutput(const char *name, FILE *in, const char *noun, const outputwriter &write, const char *input) {
  if (!isstdname(name)) {
    return writenamed(name, in, noun, write, input);
  }
  int error = writewhole(stdout, write, true);
  if (error != 0 && error != ECANCELED) {
    complain("cannot write -: %s", std::strerror(error));
  }
  return error == 0;
}

int runoutputform(const char *option, const char *output, int count, char **names,
                  const std::function<bool(const structure &, const char *, FILE *)> &write) {
  if (count < 1 || count > 2) {
    std::fprintf(stderr, "Usage: sigtable %s STRUCTURE [%s]\n", option, output);
    return 2;
  }
  const char *structure = names[0];
  const char *name = count == 2 ? names[1] : "-";
  FILE *in = openinput(structure);
  if (in == nullptr) {
    return 1;
  }
  // The noun of the output, for the refusal to write it over the structure file.
  std::string noun = output;
  for (char &c : noun) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  bool written = false;
  struct structure root;
  if (isinputfile(name, in)) {
    refuse(name, noun.c_str(), "is the structure file");
  } else if (readstructure(structure, in, root)) {
    written = writeoutput(name, in, noun.c_str(), [&](FILE *fp) { return write(root, structure, fp); });
  }
  if (in != stdin) {
    std::fclose(in);
  }
  return written ? 0 : 1;
}
