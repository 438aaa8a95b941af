/*
 * Runs a program in a child process with its three standard streams on pipes, and supplies the
 * folder and file helpers that tests set up and inspect runs with. The parent forks, the child
 * execs in the given folder, and one poll loop feeds the input while collecting both outputs until
 * they close or the deadline passes. The exit status is gathered last. The environment set during
 * static initialization reaches each child through execv.
 */
#include "runbinary.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Every run finds no parts unless its test gives them: a machine's own KiCad libraries change nothing.
[[maybe_unused]] const bool NO_PARTS = setenv("KICAD9_SYMBOL_DIR", SIGTABLE_DATA "/parts/nolibrary", 1) == 0;
// Nor does a run keep the index of its libraries in the home folder of whoever runs the tests.
[[maybe_unused]] const bool NO_HOME_CACHE =
    setenv("XDG_CACHE_HOME", P_tmpdir "/sigtable-tests-cache", 1) == 0;

// Runs after the fork and never returns: 126 means the folder could not be entered, 127 that the
// exec failed. ARGS is a copy, so it can be extended here.
[[noreturn]] void child(const std::string &dir, int in, int out, int err, std::vector<std::string> args,
                        const std::string &shell_prefix) {
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // The program meets a broken pipe as a user's shell starts it, not as this harness ignores it.
  signal(SIGPIPE, SIG_DFL);
  if (chdir(dir.c_str()) != 0) {
    _exit(126);
  }
  if (args.empty()) {
    args.push_back(SIGTABLE_BIN);
  }
  if (!shell_prefix.empty()) {
    // After sh -c SCRIPT, the next argument becomes $0 and the rest $@. With "ulimit -v 16384" the
    // shell limits itself, then exec replaces it under the same pid, so kill and waitpid reach the
    // program itself.
    std::string script = shell_prefix + " && exec \"$0\" \"$@\"";
    args.insert(args.begin(), {"/bin/sh", "-c", script});
  }
  std::vector<char *> argv;
  argv.reserve(args.size() + 1);
  for (auto &a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

} // namespace

run_result run_binary(const std::string &dir, const std::string &input, double timeout,
                      const std::vector<std::string> &args, const std::string &shell_prefix) {
  run_result r;
  int in[2];
  int out[2];
  int err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    return r;
  }
  // A child that exits without reading its input must make write fail, not kill the test process.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    // If the child kept the write end of its own input, it would never see end of input.
    close(in[1]);
    close(out[0]);
    close(err[0]);
    child(dir, in[0], out[1], err[1], args, shell_prefix);
  }
  // The parent's copies of the child's ends must go, or the reads below would never report end of
  // file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A blocking write of a long input could deadlock with a child that is itself blocked on a full
  // output pipe.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  std::size_t sent = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  double deadline = clock_now() + timeout;
  bool is_output_open = true;
  bool is_error_open = true;
  while (is_output_open || is_error_open) {
    double left = deadline - clock_now();
    if (left <= 0) {
      r.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    const short want = POLLIN;
    // Poll ignores a negative descriptor and leaves its revents 0, so a closed stream is skipped.
    pollfd fds[3] = {
        {is_output_open ? out[0] : -1, want, 0}, {is_error_open ? err[0] : -1, want, 0}, {in[1], POLLOUT, 0}};
    int nfds = in[1] >= 0 ? 3 : 2;
    // The added millisecond keeps a remainder such as 0.4 ms from becoming a zero timeout that
    // spins.
    if (poll(fds, static_cast<nfds_t>(nfds), static_cast<int>(left * 1000) + 1) < 0 && errno != EINTR) {
      break;
    }
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got <= 0) {
          (i == 0 ? is_output_open : is_error_open) = false;
        } else {
          (i == 0 ? r.out : r.err).append(buffer, static_cast<std::size_t>(got));
        }
      }
    }
    if (nfds == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      ssize_t put = write(in[1], input.data() + sent, input.size() - sent);
      if (put > 0) {
        sent += static_cast<std::size_t>(put);
      }
      // Closing is what gives the child its end of input; a failed write also ends the sending.
      if (put < 0 || sent == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) {
    close(in[1]);
  }
  close(out[0]);
  close(err[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  // A run ended by SIGKILL, signal 9, gives 137, as a shell would report it.
  r.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return r;
}

double clock_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string make_temporary_folder() {
  const char *base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's in this string's own buffer.
  std::string name_template =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sigtable-test-XXXXXX";
  if (mkdtemp(name_template.data()) == nullptr) {
    std::abort();
  }
  return name_template;
}

void remove_tree(const std::string &dir) {
  // FTW_DEPTH visits contents before their folder, which remove needs empty; FTW_PHYS removes
  // links without following them.
  nftw(
      dir.c_str(), [](const char *path, const struct stat *, int, FTW *) { return remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::set<std::string> list_names(const std::string &dir) {
  std::set<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) {
    return names;
  }
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") {
      names.insert(name);
    }
  }
  closedir(d);
  return names;
}

std::map<std::string, std::string> list_files(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const std::string &name : list_names(dir)) {
    std::string path = dir + '/';
    path += name;
    struct stat st {};
    // lstat does not follow links, so symbolic links are left out along with folders.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      files[name] = read_file(path);
    }
  }
  return files;
}

bool file_exists(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// "a\nb" becomes "a\r\nb"; a carriage return already there is kept, so "\r\n" would become
// "\r\r\n".
std::string dos_text(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}
