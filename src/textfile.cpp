#include "textfile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FILE *openread(const char *name, openfault *fault) {
  FILE *fp = fopen(name, "r");
  struct stat st {};
  if (fp != nullptr && fstat(fileno(fp), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return fp;
  }
  if (fp != nullptr) {
    fclose(fp);
    errno = EISDIR;
  }
  *fault = OPEN_FAILED;
  return nullptr;
}

bool samefile(const struct stat &st, int fd) {
  struct stat other {};
  return fd >= 0 && fstat(fd, &other) == 0 && st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

FILE *failopen(int fd, openfault *fault, openfault why) {
  close(fd);
  *fault = why;
  return nullptr;
}

// Opened without O_TRUNC, so that the file can be told apart from those in use before anything in it
// is lost.
FILE *openwrite(const char *name, FILE *guard, bool console, openfault *fault) {
  int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *fault = OPEN_FAILED;
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    return failopen(fd, fault, OPEN_FAILED);
  }
  if (guard != nullptr && samefile(st, fileno(guard))) {
    return failopen(fd, fault, OPEN_IS_GUARDED);
  }
  // A terminal may well be both the console and the output; a file would be lost, and a pipe would take
  // the table in as answers, or fill up and never be read.
  if ((S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && samefile(st, STDIN_FILENO)) {
    return failopen(fd, fault, OPEN_IS_INPUT);
  }
  if (console && S_ISREG(st.st_mode) && samefile(st, STDOUT_FILENO)) {
    // After the console's own lines, in its append mode, rather than over them.
    close(fd);
    std::fflush(stdout);
    fd = dup(STDOUT_FILENO);
    if (fd < 0) {
      *fault = OPEN_FAILED;
      return nullptr;
    }
  } else if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    // Only a regular file is emptied; a device or a pipe is written as it is, as "w" would.
    return failopen(fd, fault, OPEN_FAILED);
  }
  FILE *fp = fdopen(fd, "w");
  if (fp == nullptr) {
    return failopen(fd, fault, OPEN_FAILED);
  }
  return fp;
}

} // namespace

FILE *textopen(const char *name, const char *mode, FILE *guard, openfault *fault) {
  *fault = OPEN_OK;
  if (std::strcmp(mode, "r") == 0) {
    return openread(name, fault);
  }
  return openwrite(name, guard, true, fault);
}

FILE *textcreate(const char *name, FILE *guard, openfault *fault) {
  *fault = OPEN_OK;
  return openwrite(name, guard, false, fault);
}

writesignals::writesignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &pipe);
}

writesignals::~writesignals() {
  sigaction(SIGPIPE, &pipe, nullptr);
}
