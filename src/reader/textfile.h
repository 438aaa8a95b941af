// Files as the program opens and writes them: never so that a file that the program is using is emptied,
// and never so that a failed write costs an older output.
#ifndef SIGTABLE_TEXTFILE_H
#define SIGTABLE_TEXTFILE_H

#include "reader/fileowner.h"

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace sigtable::reader {

// OPEN_NO_TEMP: a regular file to be replaced, beside which no temporary file can be made.
enum open_fault { OPEN_OK, OPEN_FAILED, OPEN_IS_GUARDED, OPEN_IS_INPUT, OPEN_NO_TEMP };

// True when A and B are one file, by device and inode.
bool same_file(const struct stat &a, const struct stat &b);

// Opens NAME in MODE ("r" or "w"). A directory is not a file to read. For writing, the file that GUARD
// (when not null) has open is refused before it is emptied (OPEN_IS_GUARDED), and so is a file or pipe
// that standard input reads (OPEN_IS_INPUT); a file that standard output writes is written on after what it
// holds, through standard output's own offset. On OPEN_FAILED errno tells why.
file_owner open_text_file(const char *name, const char *mode, FILE *guard, open_fault *fault);

// An output that is written whole or not at all where it can be: a regular file (or none yet) is written
// as a temporary file beside it, which takes its name once it is whole. A file with other hard links, or
// one that its folder does not let be renamed over, is written in place from the whole temporary file
// instead; when that fails, the temporary file is left, and `kept` names it.
struct text_output {
  file_owner file;
  std::string target; // the file that `temporary` replaces, links followed; empty when written in place
  std::string temporary;
  bool writes_in_place = false; // the target has other names, which must see the new contents
  std::string kept; // after a failure in place: the file beside the target with the whole new contents
};

// Opens NAME for writing a whole output, refusing as open_text_file does. A regular file is never emptied
// before its whole new contents are ready: when no temporary file can be made beside it, OPEN_NO_TEMP, with
// errno, and OUT->target the file left as it was. The new file keeps the older one's permission bits, owner,
// group and extended attributes (ACLs among them) where it can; where the owner or the group cannot be
// kept, without the set-user-ID and set-group-ID bits. What standard output writes, a pipe, a FIFO or a
// device is written in place: standard output's file is emptied, for nothing else goes to it, unless it is
// open for appending, when the output goes after what it holds.
bool create_text_output(const char *name, FILE *guard, text_output *out, open_fault *fault);

// The file that NAME ends at, symbolic links followed, and the folder that holds it ("." for a name
// without one).
std::string follow_links(const char *name);
std::string folder_of(const std::string &path);

// True when a temporary file can be made in FOLDER now, and was removed again; else false with errno.
bool takes_new_file(const std::string &folder);

// Every byte of IN into BYTES (a std::string or a huge_buffer<char>), up to its first end: a terminal
// gives more after its end-of-file key, and the first one ends the input. A regular file's room is had
// at once, by its size; any other grows as it fills. False after a read error, with errno.
template <typename BYTES> bool read_whole(FILE *in, BYTES &bytes) {
  struct stat st {};
  const bool sized = fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  // One byte more than a regular file holds, so that its end is read without a second call.
  std::size_t room = sized ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{1} << 16U;
  bytes.clear();
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + room);
    const std::size_t got = std::fread(&bytes[had], 1, room, in);
    bytes.resize(had + got);
    if (got < room) {
      return std::ferror(in) == 0;
    }
    room = bytes.size();
  }
}

// Puts the whole output into its file. False when a write failed; ferror and errno tell.
using output_writer = std::function<bool(FILE *)>;

// Writes WRITE's output into the stream that OUT owns through one large buffer and closes it, standard
// output too. 0 when it all went out, else the errno of the first failure. SIGPIPE is ignored meanwhile,
// so that a pipe that nobody reads is a failure to report, unless PIPE_KILLS.
int write_whole(file_owner out, const output_writer &write, bool pipe_kills);

// Writes WRITE's output into OUT as write_whole does and, when it is a temporary file, gives it the
// target's name, or its contents to the target in place; or removes it after a failure, the older file
// untouched. 0 or the first failure's errno; OUT->kept names the temporary file left after a failure
// in place.
int write_text_output(text_output *out, const output_writer &write, bool pipe_kills);

// While one lives, a write into a pipe that nobody reads fails with EPIPE, which the writer reports,
// instead of ending the program halfway through the output. (A write past the file-size limit fails
// with EFBIG all the time: the program ignores SIGXFSZ from its start.)
struct sigpipe_ignored {
  struct sigaction pipe {};

  sigpipe_ignored();
  ~sigpipe_ignored();
  sigpipe_ignored(const sigpipe_ignored &) = delete;
  sigpipe_ignored &operator=(const sigpipe_ignored &) = delete;
};

} // namespace sigtable::reader

#endif
