#include "batch.h"

#include "chipfile.h"
#include "sheet.h"
#include "sigtable.h"
#include "textfile.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum batchform { FORM_NONE, FORM_TABLE, FORM_SHEET };

batchform formof(const char *arg) {
  if (std::strcmp(arg, "--table") == 0) {
    return FORM_TABLE;
  }
  if (std::strcmp(arg, "--sheet") == 0) {
    return FORM_SHEET;
  }
  return FORM_NONE;
}

const char *formusage(batchform form) {
  return form == FORM_SHEET ? "Usage: sigtable --sheet STRUCTURE [SHEET]"
                            : "Usage: sigtable --table STRUCTURE [TABLE]";
}

// What the form writes, for the refusal to write it over the structure file.
const char *formnoun(batchform form) {
  return form == FORM_SHEET ? "sheet" : "table";
}

bool isstd(const char *name) {
  return std::strcmp(name, "-") == 0;
}

// The cut lines, all of them, and a cut end, where an editor jumps to them.
void warnnotes(const char *name, const readnotes &notes, bool whole) {
  for (const cutline &c : notes.cut) {
    complain("%s:%ld: line too long; only its first %d characters were kept", name, c.line, c.kept);
  }
  if (whole && notes.endsinside) {
    complain("%s: ends inside an entry; the last chip was kept as far as it was read", name);
  }
}

// What the sheet could not show as the file holds it: a warning, for the page is written all the same.
void warnsheet(const char *name, const sheetnotes &notes) {
  if (notes.convertererrno != 0) {
    complain("%s: code page 437 text could not be converted: %s; it is shown as U+FFFD", name,
             std::strerror(notes.convertererrno));
  }
}

bool writeform(batchform form, const chip *root, const char *structure, FILE *out) {
  if (form != FORM_SHEET) {
    return writesigtable(root, out);
  }
  sheetnotes notes;
  bool written = writesheet(root, structure, out, &notes);
  // The write's own error, for its diagnostic.
  int error = errno;
  warnsheet(structure, notes);
  errno = error;
  return written;
}

FILE *openstructure(const char *name) {
  if (isstd(name)) {
    return stdin;
  }
  openfault fault = OPEN_OK;
  FILE *fp = textopen(name, "r", nullptr, &fault);
  if (fp == nullptr) {
    complain("cannot open %s: %s", name, std::strerror(errno));
  }
  return fp;
}

// The output is refused before anything is opened for writing when it is the structure file: by any of
// its names, or as standard output redirected to it. A terminal may be both standard input and output.
// The open checks again, for a file that is put in its place meanwhile.
bool isstructure(const char *name, FILE *in) {
  struct stat st {};
  if (fstat(fileno(in), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
    return false;
  }
  struct stat out {};
  int got = isstd(name) ? fstat(STDOUT_FILENO, &out) : stat(name, &out);
  return got == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino;
}

FILE *openoutput(const char *name, FILE *in, batchform form) {
  if (isstd(name)) {
    return stdout;
  }
  openfault fault = OPEN_OK;
  FILE *fp = textcreate(name, in, &fault);
  if (fault == OPEN_FAILED) {
    complain("cannot open %s: %s", name, std::strerror(errno));
  } else if (fault == OPEN_IS_GUARDED) {
    complain("%s is the structure file; the %s is not written over it", name, formnoun(form));
  } else if (fault == OPEN_IS_INPUT) {
    // Not read here, but a file would be lost to whoever redirected it, and a pipe could fill for ever.
    complain("%s is standard input; the %s is not written over it", name, formnoun(form));
  }
  return fp;
}

// Writes and closes OUT; false, after saying so, when a write or the close failed.
bool writeoutput(batchform form, const chip *root, const char *structure, const char *name, FILE *out) {
  // A long output in few large writes; static, so that it cannot fail to be had.
  static std::array<char, std::size_t{1} << 16> buffer;
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  writesignals quiet;
  bool written = writeform(form, root, structure, out);
  int error = errno;
  if (std::fclose(out) != 0 && written) {
    error = errno;
    written = false;
  }
  if (!written) {
    complain("cannot write %s: %s", name, std::strerror(error));
  }
  return written;
}

int runform(batchform form, const char *structure, const char *name) {
  FILE *in = openstructure(structure);
  if (in == nullptr) {
    return 1;
  }
  int status = 1;
  chip *root = nullptr;
  if (isstructure(name, in)) {
    complain("%s is the structure file; the %s is not written over it", name, formnoun(form));
  } else if (readstructure(structure, in, &root)) {
    if (FILE *out = openoutput(name, in, form)) {
      status = writeoutput(form, root, structure, name, out) ? 0 : 1;
    }
  }
  releasestructure(root);
  if (in != stdin) {
    std::fclose(in);
  }
  return status;
}

} // namespace

// A C variadic, so that the compiler checks each format against its arguments.
void complain(const char *format, ...) { // NOLINT(cert-dcl50-cpp)
  va_list args;
  va_start(args, format);
  std::fputs("sigtable: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

bool readstructure(const char *name, FILE *in, chip **root) {
  readfault fault = READ_OK;
  readnotes notes;
  *root = creatstructure(nullptr, in, &fault, &notes);
  warnnotes(name, notes, fault == READ_OK);
  if (fault == READ_ERROR) {
    complain("cannot read %s: %s", name, std::strerror(errno));
  } else if (fault == READ_NOMEMORY) {
    complain("not enough memory to read %s", name);
  }
  return fault == READ_OK;
}

bool loadstructure(const char *name, chip **root) {
  *root = nullptr;
  FILE *in = openstructure(name);
  if (in == nullptr) {
    return false;
  }
  bool read = readstructure(name, in, root);
  if (in != stdin) {
    std::fclose(in);
  }
  return read;
}

bool isbatchform(const char *arg) {
  return formof(arg) != FORM_NONE;
}

int runbatch(int argc, char **argv) {
  batchform form = formof(argv[0]);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "%s\n", formusage(form));
    return 2;
  }
  return runform(form, argv[1], argc == 3 ? argv[2] : "-");
}
