// Reads names, lines and single keys at the console, and gives the terminal back on every way out;
// what is asked, and what the answers mean, is left to the dialogue.
#include "dialogue/console.h"

#include "reader/sigblock.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#ifdef SIGTABLE_HAVE_READLINE
#include <readline/history.h>
#include <readline/readline.h>
#endif

namespace {

// Stores C at S[I] while S (capacity N) has room; a byte that cannot be kept, or a NUL that would end
// the name early, makes the line partial.
void keepchar(char *s, std::size_t n, std::size_t &i, int c, bool &partial) {
  if (i + 1 < n) {
    s[i++] = static_cast<char>(c);
  } else {
    partial = true;
  }
  partial = partial || c == '\0';
}

lineread readplainline(char *s, std::size_t n) {
  std::size_t i = 0;
  bool any = false;
  bool partial = false;
  // A CR is held until the next byte shows whether it ends a DOS line, whose CR text mode drops.
  bool heldcr = false;
  int c = 0;
  while ((c = getc(stdin)) != EOF) {
    any = true;
    if (c == '\n') {
      heldcr = false;
      break;
    }
    if (heldcr) {
      keepchar(s, n, i, '\r', partial);
    }
    heldcr = c == '\r';
    if (!heldcr) {
      keepchar(s, n, i, c, partial);
    }
  }
  if (heldcr) {
    keepchar(s, n, i, '\r', partial);
  }
  if (n > 0) {
    s[i] = '\0';
  }
  if (!any) {
    return LINE_NONE;
  }
  return partial ? LINE_PARTIAL : LINE_WHOLE;
}

#ifdef SIGTABLE_HAVE_READLINE

// The whole line is one name: completion must not stop at a blank or a quote.
char nowordbreaks[] = "";

char **completename(const char *, int, int) {
  // A blank after a completed name would become part of the name.
  rl_completion_append_character = '\0';
  // Names are opened as typed, and no shell expands a ~ in them: completion writes the folder out. Set
  // here, so that no init file can take it back.
  rl_variable_bind("expand-tilde", "on");
  return nullptr; // readline goes on with its own file name completion
}

// Readline gives the terminal back around a stop, but after fg it shows neither the prompt line nor the
// name typed so far, though the shell has written on the screen meanwhile. Readline prepares the
// terminal once when a line starts and once more after each stop, so every preparation but a line's
// first follows a stop, and redraws the prompt and the name. LINEPROMPT is null when
// Readline shows the prompt.
bool lineprepared = false;
const char *lineprompt = "";

void prepterminal(int meta) {
  rl_prep_terminal(meta);
  if (lineprepared) {
    // Without a line of its own, the prompt is Readline's, and it shows it again itself.
    if (lineprompt != nullptr) {
      std::fputs(lineprompt, rl_outstream);
      std::fputc('\n', rl_outstream);
    } else {
      rl_on_new_line();
    }
    rl_forced_update_display();
  }
  lineprepared = true;
}

void endreadline() {
  rl_clear_history();
}

void startreadline() {
  static bool started = false;
  if (started) {
    return;
  }
  started = true;
  rl_readline_name = "sigtable";
  rl_change_environment = 0;
  rl_completer_word_break_characters = nowordbreaks;
  rl_attempted_completion_function = completename;
  rl_prep_term_function = prepterminal;
  // Readline rings its bell on standard error, which the program keeps silent; set before the init
  // file is read, so that a user's bell-style still wins.
  rl_variable_bind("bell-style", "none");
  // A pasted name with its line break must be taken as typed, not held for another Enter.
  rl_variable_bind("enable-bracketed-paste", "off");
  using_history();
  std::atexit(endreadline);
}

// Copies Readline's LINE into S (capacity N) as far as it fits, and frees it; true when it was cut.
bool keepline(char *line, char *s, std::size_t n) {
  bool partial = false;
  if (n > 0) {
    std::size_t len = std::strlen(line);
    std::size_t keep = len < n - 1 ? len : n - 1;
    partial = keep < len;
    std::memcpy(s, line, keep);
    s[keep] = '\0';
  }
  std::free(line);
  return partial;
}

// The prompt is the dialogue's own line, already written, so readline shows none.
lineread readeditedline(char *s, std::size_t n, const char *prompt) {
  startreadline();
  lineprepared = false;
  lineprompt = prompt;
  char *line = readline("");
  if (line == nullptr) {
    return LINE_NONE;
  }
  bool partial = keepline(line, s, n);
  if (n > 0 && s[0] != '\0') {
    HIST_ENTRY *last = history_get(history_base + history_length - 1);
    if (last == nullptr || std::strcmp(last->line, s) != 0) {
      add_history(s);
    }
  }
  return partial ? LINE_PARTIAL : LINE_WHOLE;
}

// A reading typed after its prompt: a file name completed into it, or one read earlier brought back,
// would only be a wrong reading.
lineread readpromptedline(char *s, std::size_t n, const char *prompt) {
  startreadline();
  lineprepared = false;
  lineprompt = nullptr;
  rl_inhibit_completion = 1;
  char *line = readline(prompt);
  rl_inhibit_completion = 0;
  if (line == nullptr) {
    std::fputc('\n', rl_outstream);
    return LINE_NONE;
  }
  bool partial = keepline(line, s, n);
  return partial ? LINE_PARTIAL : LINE_WHOLE;
}

#endif

} // namespace

namespace {

// The settings to give back; read by the signal handlers, so kept in plain statics.
struct termios saved;
volatile sig_atomic_t switched = 0;
// Set when a stop has been taken back up, so that the prompt can be shown again.
volatile sig_atomic_t resumed = 0;

// The signals that end or stop the program and so must give the terminal back first: a stop, and every
// signal whose default ends the program but SIGKILL, which cannot be caught.
std::vector<int> listcaught() {
  std::vector<int> list = endingsignals();
  list.push_back(SIGTSTP);
  return list;
}

// Those that Readline gives the terminal back for itself, while it reads a line.
bool readlinecatches(int sig) {
  return sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT || sig == SIGALRM ||
         sig == SIGTSTP;
}

const std::vector<int> &caughtsignals() {
  static const std::vector<int> list = listcaught();
  return list;
}

using handlers = std::vector<struct sigaction>;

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
  resumed = 1;
  errno = keep;
}

// The terminal is switched for exactly one read and switched back on every way out.
struct rawterminal {
  handlers old = handlers(caughtsignals().size());
  bool ok = false;

  rawterminal() {
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
      return;
    }
    catchsignals(caughtsignals(), onsignal, old);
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
    releasesignals(caughtsignals(), old);
  }
  rawterminal(const rawterminal &) = delete;
  rawterminal &operator=(const rawterminal &) = delete;
};

#ifdef SIGTABLE_HAVE_READLINE

// While Readline edits a line, the signals that it leaves alone give the terminal back as it was when
// the line began, before they end the program.
struct linesignals {
  std::vector<int> signals;
  handlers old;
  bool ok = false;

  linesignals() {
    for (int sig : caughtsignals()) {
      if (!readlinecatches(sig)) {
        signals.push_back(sig);
      }
    }
    old.resize(signals.size());
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
      return;
    }
    switched = 1;
    catchsignals(signals, onsignal, old);
    ok = true;
  }
  ~linesignals() {
    if (ok) {
      releasesignals(signals, old);
      switched = 0;
    }
  }
  linesignals(const linesignals &) = delete;
  linesignals &operator=(const linesignals &) = delete;
};

#endif

int readterminalkey(const char *prompt) {
  resumed = 0;
  rawterminal term;
  // The caught signals are let in only while the key is waited for, so that a stop that comes before
  // the wait is seen at it, and the prompt is shown again.
  signalsheld waiting(caughtsignals());
  for (;;) {
    // The shell has written on the screen meanwhile.
    if (resumed != 0) {
      resumed = 0;
      std::puts(prompt);
      std::fflush(stdout);
    }
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (ppoll(&ready, 1, nullptr, &waiting.before) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return EOF;
    }
    unsigned char c = 0;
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

int readkey(const char *prompt) {
  std::fflush(stdout);
  if (isatty(STDIN_FILENO) != 0) {
    return readterminalkey(prompt);
  }
  return getc(stdin);
}

lineread readtextline(char *s, std::size_t n, const char *prompt) {
  std::fflush(stdout);
#ifdef SIGTABLE_HAVE_READLINE
  // Only a person at a terminal edits; a script's bytes must go through untouched, and so must its output.
  if (isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0) {
    linesignals caught;
    return readeditedline(s, n, prompt);
  }
#else
  (void)prompt;
#endif
  return readplainline(s, n);
}

lineread readpromptline(char *s, std::size_t n, const char *prompt) {
  bool typed = isatty(STDIN_FILENO) != 0;
#ifdef SIGTABLE_HAVE_READLINE
  if (typed && isatty(STDOUT_FILENO) != 0) {
    std::fflush(stdout);
    linesignals caught;
    return readpromptedline(s, n, prompt);
  }
#endif
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  lineread got = readplainline(s, n);
  // Nothing typed at a terminal echoed a line break.
  if (!typed || got == LINE_NONE) {
    std::fputc('\n', stdout);
  }
  return got;
}
