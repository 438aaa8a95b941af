#include "textfile.h"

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
  }
  *fault = OPEN_FAILED;
  return nullptr;
}

// Opened without O_TRUNC, so the file can be compared with GUARD before anything in it is lost.
FILE *openwrite(const char *name, FILE *guard, openfault *fault) {
  int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *fault = OPEN_FAILED;
    return nullptr;
  }
  struct stat st {};
  struct stat gst {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    *fault = OPEN_FAILED;
    return nullptr;
  }
  if (guard != nullptr && fstat(fileno(guard), &gst) == 0 && st.st_dev == gst.st_dev &&
      st.st_ino == gst.st_ino) {
    close(fd);
    *fault = OPEN_IS_GUARDED;
    return nullptr;
  }
  // Only a regular file can be emptied; a device or a pipe is written as it is, as "w" would.
  if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    close(fd);
    *fault = OPEN_FAILED;
    return nullptr;
  }
  FILE *fp = fdopen(fd, "w");
  if (fp == nullptr) {
    close(fd);
    *fault = OPEN_FAILED;
  }
  return fp;
}

} // namespace

FILE *textopen(const char *name, const char *mode, FILE *guard, openfault *fault) {
  *fault = OPEN_OK;
  if (std::strcmp(mode, "r") == 0) {
    return openread(name, fault);
  }
  return openwrite(name, guard, fault);
}
