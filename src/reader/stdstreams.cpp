// The standard streams: kept from being taken by a file opened, and the check that nothing written on
// standard output was lost. What the program writes there is left to its forms.
#include "reader/stdstreams.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace sigtable::reader {

// A standard stream that the caller closed must not be taken by the first file opened, where the table,
// the prompts or the diagnostics would land in it: it gets /dev/null, opened the other way round, so
// that every use of it fails and is reported.
void keep_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      int got = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
      if (got >= 0 && got != fd) {
        close(got);
      }
    }
  }
}

bool output_was_lost() {
  return std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
}

} // namespace sigtable::reader
