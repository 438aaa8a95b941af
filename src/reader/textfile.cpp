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
#include <vector>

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

bool samefd(const struct stat &st, int fd) {
  struct stat other {};
  return fd >= 0 && fstat(fd, &other) == 0 && samefile(st, other);
}

FILE *failopen(int fd, openfault *fault, openfault why) {
  close(fd);
  *fault = why;
  return nullptr;
}

// The refusals of a file about to be written, which ST describes.
openfault refusalof(const struct stat &st, FILE *guard) {
  if (guard != nullptr && samefd(st, fileno(guard))) {
    return OPEN_IS_GUARDED;
  }
  // A terminal may well be both the console and the output; a file would be lost, and a pipe would take
  // the output in as answers, or fill up and never be read.
  if ((S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && samefd(st, STDIN_FILENO)) {
    return OPEN_IS_INPUT;
  }
  return OPEN_OK;
}

// Opened without O_TRUNC, so that the file can be told apart from those in use before anything in it
// is lost. With ONSTDOUT, a file that standard output writes is written through standard output's own
// descriptor and offset.
FILE *openwrite(const char *name, FILE *guard, bool onstdout, openfault *fault) {
  int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *fault = OPEN_FAILED;
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    return failopen(fd, fault, OPEN_FAILED);
  }
  openfault refused = refusalof(st, guard);
  if (refused != OPEN_OK) {
    return failopen(fd, fault, refused);
  }
  if (onstdout && S_ISREG(st.st_mode) && samefd(st, STDOUT_FILENO)) {
    // After standard output's own lines, in its append mode, rather than over them.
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

// A process's descriptors: a name through them (/dev/stdout) is the open file itself, written in place.
bool isdescriptor(const std::string &path) {
  return path.compare(0, 6, "/proc/") == 0 || path.compare(0, 8, "/dev/fd/") == 0;
}

} // namespace

// Through every symbolic link, up to a process's descriptor; NAME itself when it is none.
std::string followlinks(const char *name) {
  std::string path = name;
  // As many links as the kernel follows.
  for (int hops = 0; hops < 40 && !isdescriptor(path); ++hops) {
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

std::string folderof(const std::string &path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// The temporary file that a signal must not leave behind. Plain, for the handler.
char pendingname[PATH_MAX];         // NOLINT(cppcoreguidelines-avoid-c-arrays)
volatile std::sig_atomic_t pending; // pendingname holds a file to remove

// What the signals that end a run did before the temporary file was made. They are held while the
// temporary file's state changes, so that it is never half told.
std::vector<struct sigaction> &endactions() {
  static std::vector<struct sigaction> actions(endingsignals().size());
  return actions;
}

// The signal comes again once the handler returns, to what it did before (the console's handler, which
// gives the terminal back), or to its default.
extern "C" void removepending(int sig) {
  if (pending != 0) {
    unlink(pendingname);
  }
  const std::vector<int> &signals = endingsignals();
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (signals[i] == sig) {
      sigaction(sig, &endactions()[i], nullptr);
      raise(sig);
      return;
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// The permission bits that a new file gets.
mode_t newfilemode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The extended attributes of the file PATH (ACLs among them) given to FD as far as they may be; one that
// may not (a trusted one, without the privilege) is left out.
void copyattributes(const std::string &path, int fd) {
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
bool keepwhatitwas(const std::string &target, const struct stat &st, int fd) {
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
  copyattributes(target, fd);
  return true;
}

// A temporary file in TARGET's folder that takes on what the older file OLDER was, or, for none, the bits
// that a new file gets; false with errno when none can be made.
bool opentemp(const std::string &target, const struct stat *older, textoutput *out) {
  std::string temp = folderof(target) + "/.sigtable-XXXXXX";
  if (temp.size() >= sizeof pendingname) {
    errno = ENAMETOOLONG;
    return false;
  }
  int fd = -1;
  {
    signalsheld held(endingsignals());
    std::memcpy(pendingname, temp.c_str(), temp.size() + 1);
    fd = mkostemp(pendingname, O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    pending = 1;
    // They remove the temporary file first.
    catchsignals(endingsignals(), removepending, endactions());
    temp = pendingname;
  }
  out->temp = temp;
  out->target = target;
  bool kept = older != nullptr ? keepwhatitwas(target, *older, fd) : fchmod(fd, newfilemode()) == 0;
  if (kept) {
    out->fp = fdopen(fd, "w");
    if (out->fp != nullptr) {
      return true;
    }
  }
  int error = errno;
  close(fd);
  // NOLINTNEXTLINE(bugprone-unused-return-value): the error that counts is ERROR.
  (void)std::remove(temp.c_str());
  {
    signalsheld held(endingsignals());
    pending = 0;
    releasesignals(endingsignals(), endactions());
  }
  errno = error;
  return false;
}

// True when a rename over a file failed for its folder or its mount, not for the file: a sticky folder,
// a file mounted on its own.
bool renamerefused(int error) {
  return error == EPERM || error == EACCES || error == EBUSY || error == EXDEV;
}

// Every byte of the file FROM written over the file TO in place, which is then cut to that length. 0, or
// the errno of the first failure.
int copyinplace(const std::string &from, const std::string &to) {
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
int settleinplace(textoutput &out) {
  {
    signalsheld held(endingsignals());
    pending = 0;
    releasesignals(endingsignals(), endactions());
  }
  int error = copyinplace(out.temp, out.target);
  if (error == 0) {
    unlink(out.temp.c_str());
  } else {
    out.kept = out.temp;
  }
  return error;
}

// Ends the temporary file's life: renamed over the target when ERROR is 0, or written into it in place
// where it has other names or may not be renamed over; else removed. The new error.
int settletemp(textoutput &out, int error) {
  {
    signalsheld held(endingsignals());
    bool inplace = error == 0 && out.inplace;
    if (error == 0 && !out.inplace) {
      error = std::rename(out.temp.c_str(), out.target.c_str()) == 0 ? 0 : errno;
      inplace = error != 0 && renamerefused(error) && access(out.target.c_str(), W_OK) == 0;
    }
    if (!inplace) {
      if (error != 0) {
        unlink(out.temp.c_str());
      }
      pending = 0;
      releasesignals(endingsignals(), endactions());
      return error;
    }
  }
  return settleinplace(out);
}

} // namespace

bool samefile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FILE *textopen(const char *name, const char *mode, FILE *guard, openfault *fault) {
  *fault = OPEN_OK;
  if (std::strcmp(mode, "r") == 0) {
    return openread(name, fault);
  }
  return openwrite(name, guard, true, fault);
}

bool textcreate(const char *name, FILE *guard, textoutput *out, openfault *fault) {
  *fault = OPEN_OK;
  *out = textoutput{};
  if (*name == '\0') {
    // No file has that name: it would be made beside nothing.
    errno = ENOENT;
    *fault = OPEN_FAILED;
    return false;
  }
  std::string target = followlinks(name);
  struct stat st {};
  bool exists = stat(target.c_str(), &st) == 0;
  bool whole = exists ? S_ISREG(st.st_mode) : errno == ENOENT;
  if (whole && !isdescriptor(target)) {
    *fault = exists ? refusalof(st, guard) : OPEN_OK;
    if (*fault != OPEN_OK) {
      return false;
    }
    // A file that may not be written is not replaced either, though its folder would allow it.
    if (exists && access(target.c_str(), W_OK) != 0) {
      *fault = OPEN_FAILED;
      return false;
    }
    if (opentemp(target, exists ? &st : nullptr, out)) {
      out->inplace = exists && st.st_nlink > 1;
      return true;
    }
    // Never written in place instead: emptied first, it would be lost to any failure after.
    *fault = exists ? OPEN_NO_TEMP : OPEN_FAILED;
    out->target = target;
    return false;
  }
  int flags = fcntl(STDOUT_FILENO, F_GETFL);
  out->fp = openwrite(name, guard, flags >= 0 && (flags & O_APPEND) != 0, fault);
  return out->fp != nullptr;
}

bool takesnewfile(const std::string &folder) {
  std::string temp = folder + "/.sigtable-XXXXXX";
  if (temp.size() >= sizeof pendingname) {
    errno = ENAMETOOLONG;
    return false;
  }
  // Made and removed with the signals held, so that none leaves it behind.
  signalsheld held(endingsignals());
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  close(fd);
  unlink(temp.c_str());
  return true;
}

int writewhole(FILE *fp, const outputwriter &write, bool pipekills) {
  // A long output in few large writes; static, so that it cannot fail to be had, and it outlives the
  // stream, which is closed here.
  static std::array<char, std::size_t{1} << 16> buffer;
  std::setvbuf(fp, buffer.data(), _IOFBF, buffer.size());
  std::optional<sigpipeignored> quiet;
  if (!pipekills) {
    quiet.emplace();
  }
  bool written = false;
  try {
    written = write(fp);
  } catch (const std::bad_alloc &) {
    // A writer that needs memory of its own (the sheet's texts) fails as a write would.
    errno = ENOMEM;
  }
  int error = written ? 0 : errno;
  if (std::fclose(fp) != 0 && written) {
    error = errno;
  }
  // A write error that left errno unset still failed.
  return written || error != 0 ? error : EIO;
}

int writetextoutput(textoutput *out, const outputwriter &write, bool pipekills) {
  int error = writewhole(out->fp, write, pipekills);
  out->fp = nullptr;
  return out->temp.empty() ? error : settletemp(*out, error);
}

sigpipeignored::sigpipeignored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &pipe);
}

sigpipeignored::~sigpipeignored() {
  sigaction(SIGPIPE, &pipe, nullptr);
}
