// Opens, creates and replaces files so that no file in use is emptied and no failed write costs an older
// output. What is written is left to the writers it is handed.
#include "reader/textfile.h"

#include "reader/sigblock.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sigtable::reader {

namespace {

file_owner open_for_reading(const char *name, open_fault *fault) {
  file_owner in(fopen(name, "r"));
  struct stat st {};
  if (in.fp != nullptr && fstat(fileno(in.fp), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return in;
  }
  if (in.fp != nullptr) {
    in = file_owner();
    errno = EISDIR;
  }
  *fault = OPEN_FAILED;
  return {};
}

bool same_file_as_descriptor(const struct stat &st, int fd) {
  struct stat other {};
  return fd >= 0 && fstat(fd, &other) == 0 && same_file(st, other);
}

file_owner fail_open(int fd, open_fault *fault, open_fault why) {
  close(fd);
  *fault = why;
  return {};
}

// The refusals of a file about to be written, which ST describes.
open_fault refusal_of(const struct stat &st, FILE *guard) {
  if (guard != nullptr && same_file_as_descriptor(st, fileno(guard))) {
    return OPEN_IS_GUARDED;
  }
  // A terminal may well be both the console and the output; a file would be lost, and a pipe would take
  // the output in as answers, or fill up and never be read.
  if ((S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && same_file_as_descriptor(st, STDIN_FILENO)) {
    return OPEN_IS_INPUT;
  }
  return OPEN_OK;
}

// Opened without O_TRUNC, so that the file can be told apart from those in use before anything in it
// is lost. With ON_STANDARD_OUTPUT, a file that standard output writes is written through standard output's
// own descriptor and offset.
file_owner open_for_writing(const char *name, FILE *guard, bool on_standard_output, open_fault *fault) {
  int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *fault = OPEN_FAILED;
    return {};
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    return fail_open(fd, fault, OPEN_FAILED);
  }
  open_fault refused = refusal_of(st, guard);
  if (refused != OPEN_OK) {
    return fail_open(fd, fault, refused);
  }
  if (on_standard_output && S_ISREG(st.st_mode) && same_file_as_descriptor(st, STDOUT_FILENO)) {
    // After standard output's own lines, in its append mode, rather than over them.
    close(fd);
    std::fflush(stdout);
    fd = dup(STDOUT_FILENO);
    if (fd < 0) {
      *fault = OPEN_FAILED;
      return {};
    }
  } else if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    // Only a regular file is emptied; a device or a pipe is written as it is, as "w" would.
    return fail_open(fd, fault, OPEN_FAILED);
  }
  file_owner out(fdopen(fd, "w"));
  if (out.fp == nullptr) {
    return fail_open(fd, fault, OPEN_FAILED);
  }
  return out;
}

// A process's descriptors: a name through them (/dev/stdout) is the open file itself, written in place.
bool is_descriptor(const std::string &path) {
  return path.compare(0, 6, "/proc/") == 0 || path.compare(0, 8, "/dev/fd/") == 0;
}

} // namespace

// Through every symbolic link, up to a process's descriptor; NAME itself when it is none.
std::string follow_links(const char *name) {
  std::string path = name;
  // As many links as the kernel follows.
  for (int hops = 0; hops < 40 && !is_descriptor(path); ++hops) {
    std::array<char, PATH_MAX> link{};
    ssize_t n = readlink(path.c_str(), link.data(), link.size() - 1);
    if (n < 0) {
      return path;
    }
    std::string to(link.data(), static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    // A relative link is relative to its own folder.
    if (to.compare(0, 1, "/") != 0 && slash != std::string::npos) {
      to.insert(0, path, 0, slash + 1);
    }
    path = to;
  }
  return path;
}

std::string folder_of(const std::string &path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// The temporary file that a signal must not leave behind. Plain, for the handler.
char pending_name[PATH_MAX];        // NOLINT(cppcoreguidelines-avoid-c-arrays)
volatile std::sig_atomic_t pending; // pending_name holds a file to remove

// What the signals that end a run did before the temporary file was made. They are held while the
// temporary file's state changes, so that it is never half told.
std::vector<struct sigaction> &ending_actions() {
  static std::vector<struct sigaction> actions(ending_signals().size());
  return actions;
}

// The signal comes again once the handler returns, to what it did before (the console's handler, which
// gives the terminal back), or to its default.
extern "C" void remove_pending(int signal_number) {
  if (pending != 0) {
    unlink(pending_name);
  }
  const std::vector<int> &signals = ending_signals();
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (signals[i] == signal_number) {
      sigaction(signal_number, &ending_actions()[i], nullptr);
      raise(signal_number);
      return;
    }
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The permission bits that a new file gets.
mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The extended attributes of the file PATH (ACLs among them) given to FD as far as they may be; one that
// may not (a trusted one, without the privilege) is left out.
void copy_attributes(const std::string &path, int fd) {
  ssize_t size = listxattr(path.c_str(), nullptr, 0);
  if (size <= 0) {
    return;
  }
  std::vector<char> names(static_cast<std::size_t>(size));
  size = listxattr(path.c_str(), names.data(), names.size());
  std::vector<char> value;
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
    const char *name = names.data() + at;
    ssize_t length = getxattr(path.c_str(), name, nullptr, 0);
    if (length < 0) {
      continue;
    }
    value.resize(static_cast<std::size_t>(length) + 1);
    length = getxattr(path.c_str(), name, value.data(), value.size());
    if (length >= 0) {
      // NOLINTNEXTLINE(bugprone-unused-return-value): an attribute that may not be set is left out.
      (void)fsetxattr(fd, name, value.data(), static_cast<std::size_t>(length), 0);
    }
  }
}

// What the older file ST at TARGET was, given to the new file FD: its owner and group where they may be
// kept, its permission bits (without set-user-ID or set-group-ID for an owner or group not kept), then
// its extended attributes, whose ACL holds the same bits. False with errno when the bits cannot be set.
bool keep_what_it_was(const std::string &target, const struct stat &st, int fd) {
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    // NOLINTNEXTLINE(bugprone-unused-return-value): a group not kept is told by fstat below.
    (void)fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  struct stat now {};
  if (fstat(fd, &now) != 0) {
    return false;
  }
  mode_t mode = st.st_mode & 07777;
  mode &= now.st_uid == st.st_uid ? ~mode_t{0} : ~mode_t{S_ISUID};
  mode &= now.st_gid == st.st_gid ? ~mode_t{0} : ~mode_t{S_ISGID};
  if (fchmod(fd, mode) != 0) {
    return false;
  }
  copy_attributes(target, fd);
  return true;
}

// A temporary file in TARGET's folder that takes on what the older file OLDER was, or, for none, the bits
// that a new file gets; false with errno when none can be made.
bool open_temporary(const std::string &target, const struct stat *older, text_output *out) {
  std::string temp = folder_of(target) + "/.sigtable-XXXXXX";
  if (temp.size() >= sizeof pending_name) {
    errno = ENAMETOOLONG;
    return false;
  }
  int fd = -1;
  {
    signals_held held(ending_signals());
    std::memcpy(pending_name, temp.c_str(), temp.size() + 1);
    fd = mkostemp(pending_name, O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    pending = 1;
    // They remove the temporary file first.
    catch_signals(ending_signals(), remove_pending, ending_actions());
    temp = pending_name;
  }
  out->temporary = temp;
  out->target = target;
  bool kept = older != nullptr ? keep_what_it_was(target, *older, fd) : fchmod(fd, new_file_mode()) == 0;
  if (kept) {
    out->file = file_owner(fdopen(fd, "w"));
    if (out->file.fp != nullptr) {
      return true;
    }
  }
  int error = errno;
  close(fd);
  // NOLINTNEXTLINE(bugprone-unused-return-value): the error that counts is the one kept above.
  (void)std::remove(temp.c_str());
  {
    signals_held held(ending_signals());
    pending = 0;
    release_signals(ending_signals(), ending_actions());
  }
  errno = error;
  return false;
}

// True when a rename over a file failed for its folder or its mount, not for the file: a sticky folder,
// a file mounted on its own.
bool rename_refused(int error) {
  return error == EPERM || error == EACCES || error == EBUSY || error == EXDEV;
}

// Every byte of the file FROM written over the file TO in place, which is then cut to that length. 0, or
// the errno of the first failure.
int copy_in_place(const std::string &from, const std::string &to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    return errno;
  }
  int fd = open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    close(in);
    return error;
  }
  std::array<char, std::size_t{1} << 16> buffer{};
  int error = 0;
  off_t length = 0;
  for (;;) {
    ssize_t got = read(in, buffer.data(), buffer.size());
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    for (ssize_t done = 0; done < got && error == 0;) {
      ssize_t put = write(fd, buffer.data() + done, static_cast<std::size_t>(got - done));
      error = put < 0 ? errno : 0;
      done += put < 0 ? 0 : put;
    }
    length += got;
    if (error != 0) {
      break;
    }
  }
  if (error == 0 && ftruncate(fd, length) != 0) {
    error = errno;
  }
  if (error == 0 && fsync(fd) != 0 && errno != EINVAL) {
    error = errno;
  }
  close(in);
  if (close(fd) != 0 && error == 0) {
    error = errno;
  }
  return error;
}

// The whole temporary file written into the target in place. A signal meanwhile ends the run as it
// would have without it, and leaves the temporary file, which alone is whole then; so does a failure,
// which OUT->kept tells.
int settle_in_place(text_output &out) {
  {
    signals_held held(ending_signals());
    pending = 0;
    release_signals(ending_signals(), ending_actions());
  }
  int error = copy_in_place(out.temporary, out.target);
  if (error == 0) {
    unlink(out.temporary.c_str());
  } else {
    out.kept = out.temporary;
  }
  return error;
}

// Ends the temporary file's life: renamed over the target when ERROR is 0, or written into it in place
// where it has other names or may not be renamed over; else removed. The new error.
int settle_temporary(text_output &out, int error) {
  {
    signals_held held(ending_signals());
    bool writes_in_place = error == 0 && out.writes_in_place;
    if (error == 0 && !out.writes_in_place) {
      error = std::rename(out.temporary.c_str(), out.target.c_str()) == 0 ? 0 : errno;
      writes_in_place = error != 0 && rename_refused(error) && access(out.target.c_str(), W_OK) == 0;
    }
    if (!writes_in_place) {
      if (error != 0) {
        unlink(out.temporary.c_str());
      }
      pending = 0;
      release_signals(ending_signals(), ending_actions());
      return error;
    }
  }
  return settle_in_place(out);
}

} // namespace

bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

file_owner open_text_file(const char *name, const char *mode, FILE *guard, open_fault *fault) {
  *fault = OPEN_OK;
  if (std::strcmp(mode, "r") == 0) {
    return open_for_reading(name, fault);
  }
  return open_for_writing(name, guard, true, fault);
}

bool create_text_output(const char *name, FILE *guard, text_output *out, open_fault *fault) {
  *fault = OPEN_OK;
  *out = text_output{};
  if (*name == '\0') {
    // No file has that name: it would be made beside nothing.
    errno = ENOENT;
    *fault = OPEN_FAILED;
    return false;
  }
  std::string target = follow_links(name);
  struct stat st {};
  bool exists = stat(target.c_str(), &st) == 0;
  bool whole = exists ? S_ISREG(st.st_mode) : errno == ENOENT;
  if (whole && !is_descriptor(target)) {
    *fault = exists ? refusal_of(st, guard) : OPEN_OK;
    if (*fault != OPEN_OK) {
      return false;
    }
    // A file that may not be written is not replaced either, though its folder would allow it.
    if (exists && access(target.c_str(), W_OK) != 0) {
      *fault = OPEN_FAILED;
      return false;
    }
    if (open_temporary(target, exists ? &st : nullptr, out)) {
      out->writes_in_place = exists && st.st_nlink > 1;
      return true;
    }
    // Never written in place instead: emptied first, it would be lost to any failure after.
    *fault = exists ? OPEN_NO_TEMP : OPEN_FAILED;
    out->target = target;
    return false;
  }
  int flags = fcntl(STDOUT_FILENO, F_GETFL);
  out->file = open_for_writing(name, guard, flags >= 0 && (flags & O_APPEND) != 0, fault);
  return out->file.fp != nullptr;
}

bool takes_new_file(const std::string &folder) {
  std::string temp = folder + "/.sigtable-XXXXXX";
  if (temp.size() >= sizeof pending_name) {
    errno = ENAMETOOLONG;
    return false;
  }
  // Made and removed with the signals held, so that none leaves it behind.
  signals_held held(ending_signals());
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  close(fd);
  unlink(temp.c_str());
  return true;
}

int write_whole(file_owner out, const output_writer &write, bool pipe_kills) {
  // A long output in few large writes; static, so that it cannot fail to be had, and it outlives the
  // stream, which is closed here.
  static std::array<char, std::size_t{1} << 16> buffer;
  std::setvbuf(out.fp, buffer.data(), _IOFBF, buffer.size());
  std::optional<sigpipe_ignored> quiet;
  if (!pipe_kills) {
    quiet.emplace();
  }
  bool written = false;
  try {
    written = write(out.fp);
  } catch (const std::bad_alloc &) {
    // A writer that needs memory of its own (the sheet's texts) fails as a write would.
    errno = ENOMEM;
  }
  int error = written ? 0 : errno;
  if (close_output(out) != 0 && written) {
    error = errno;
  }
  // A write error that left errno unset still failed.
  return written || error != 0 ? error : EIO;
}

int write_text_output(text_output *out, const output_writer &write, bool pipe_kills) {
  int error = write_whole(std::move(out->file), write, pipe_kills);
  return out->temporary.empty() ? error : settle_temporary(*out, error);
}

sigpipe_ignored::sigpipe_ignored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &pipe);
}

sigpipe_ignored::~sigpipe_ignored() {
  sigaction(SIGPIPE, &pipe, nullptr);
}

} // namespace sigtable::reader
