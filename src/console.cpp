#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

bool readtextline(char *s, std::size_t n) {
  std::fflush(stdout);
  std::size_t i = 0;
  int c = 0;
  bool any = false;
  while ((c = getc(stdin)) != EOF) {
    any = true;
    if (c == '\n') {
      break;
    }
    if (i + 1 < n) {
      s[i++] = static_cast<char>(c);
    }
  }
  if (n > 0) {
    s[i] = '\0';
  }
  return any;
}

namespace {

// The settings to give back; read by the signal handlers, so kept in plain statics.
struct termios saved;
volatile sig_atomic_t switched = 0;

const int endsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void switchraw() {
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// Gives the terminal back before the signal does what it always does.
void onsignal(int sig) {
  int keep = errno;
  if (switched != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // Only a stop comes back here, after fg: take the key read up again where it was.
  struct sigaction act {};
  act.sa_handler = onsignal;
  sigemptyset(&act.sa_mask);
  sigaction(sig, &act, nullptr);
  if (switched != 0 && tcgetattr(STDIN_FILENO, &saved) == 0) {
    switchraw();
  }
  errno = keep;
}

void sethandlers(void (*handler)(int), struct sigaction *old) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  int i = 0;
  for (int sig : endsignals) {
    sigaction(sig, &act, &old[i++]);
  }
  sigaction(SIGTSTP, &act, &old[i]);
}

void resethandlers(const struct sigaction *old) {
  int i = 0;
  for (int sig : endsignals) {
    sigaction(sig, &old[i++], nullptr);
  }
  sigaction(SIGTSTP, &old[i], nullptr);
}

// The terminal is switched for exactly one read and switched back on every way out.
struct rawterminal {
  struct sigaction old[5];
  bool ok = false;

  rawterminal() {
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
      return;
    }
    sethandlers(onsignal, old);
    switched = 1;
    switchraw();
    ok = true;
  }
  ~rawterminal() {
    if (!ok) {
      return;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    switched = 0;
    resethandlers(old);
  }
  rawterminal(const rawterminal &) = delete;
  rawterminal &operator=(const rawterminal &) = delete;
};

int readterminalkey() {
  rawterminal term;
  unsigned char c = 0;
  for (;;) {
    ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got == 1) {
      return c;
    }
    if (got == 0 || errno != EINTR) {
      return EOF;
    }
  }
}

} // namespace

int readkey() {
  std::fflush(stdout);
  if (isatty(STDIN_FILENO) != 0) {
    return readterminalkey();
  }
  return getc(stdin);
}
