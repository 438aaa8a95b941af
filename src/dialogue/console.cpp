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

namespace sigtable::dialogue {

using namespace sigtable::reader;

#endif

namespace {

// Stores C at S[I] while S (capacity N) has room; a byte that cannot be kept, or a NUL that would end
// the name early, makes the line partial.
void store_character(char *s, std::size_t n, std::size_t &i, int c, bool &partial) {
  if (i + 1 < n) {
    s[i++] = static_cast<char>(c);
  } else {
    partial = true;
  }
  partial = partial || c == '\0';
}

line_read read_plain_line(char *s, std::size_t n) {
  std::size_t i = 0;
  bool any = false;
  bool partial = false;
  // A CR is held back until the next byte shows whether it ends a DOS line (CR LF), whose CR is
  // dropped as a text-mode read drops it.
  bool held_return = false;
  int c = 0;
  while ((c = getc(stdin)) != EOF) {
    any = true;
    if (c == '\n') {
      held_return = false;
      break;
    }
    if (held_return) {
      store_character(s, n, i, '\r', partial);
    }
    held_return = c == '\r';
    if (!held_return) {
      store_character(s, n, i, c, partial);
    }
  }
  if (held_return) {
    store_character(s, n, i, '\r', partial);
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
char no_word_breaks[] = "";

char **complete_name(const char *, int, int) {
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
// first follows a stop, and redraws the prompt and the name. LINE_PROMPT is null when
// Readline shows the prompt.
bool is_line_prepared = false;
const char *line_prompt = "";

void prepare_terminal(int meta) {
  rl_prep_terminal(meta);
  if (is_line_prepared) {
    // Without a line of its own, the prompt is Readline's, and it shows it again itself.
    if (line_prompt != nullptr) {
      std::fputs(line_prompt, rl_outstream);
      std::fputc('\n', rl_outstream);
    } else {
      rl_on_new_line();
    }
    rl_forced_update_display();
  }
  is_line_prepared = true;
}

void end_readline() {
  rl_clear_history();
}

void start_readline() {
  static bool started = false;
  if (started) {
    return;
  }
  started = true;
  rl_readline_name = "sigtable";
  rl_change_environment = 0;
  rl_completer_word_break_characters = no_word_breaks;
  rl_attempted_completion_function = complete_name;
  rl_prep_term_function = prepare_terminal;
  // Readline rings its bell on standard error, which the program keeps silent; set before the init
  // file is read, so that a user's bell-style still wins.
  rl_variable_bind("bell-style", "none");
  // A pasted name with its line break must be taken as typed, not held for another Enter.
  rl_variable_bind("enable-bracketed-paste", "off");
  using_history();
  std::atexit(end_readline);
}

// Copies Readline's LINE into S (capacity N) as far as it fits, and frees it; true when it was cut.
bool copy_line(char *line, char *s, std::size_t n) {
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
line_read read_edited_line(char *s, std::size_t n, const char *prompt) {
  start_readline();
  is_line_prepared = false;
  line_prompt = prompt;
  char *line = readline("");
  if (line == nullptr) {
    return LINE_NONE;
  }
  bool partial = copy_line(line, s, n);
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
line_read read_prompted_line(char *s, std::size_t n, const char *prompt) {
  start_readline();
  is_line_prepared = false;
  line_prompt = nullptr;
  rl_inhibit_completion = 1;
  char *line = readline(prompt);
  rl_inhibit_completion = 0;
  if (line == nullptr) {
    std::fputc('\n', rl_outstream);
    return LINE_NONE;
  }
  bool partial = copy_line(line, s, n);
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
std::vector<int> signals_to_catch() {
  std::vector<int> list = ending_signals();
  list.push_back(SIGTSTP);
  return list;
}

// Those that Readline gives the terminal back for itself, while it reads a line.
bool readline_catches(int signal_number) {
  return signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP ||
         signal_number == SIGQUIT || signal_number == SIGALRM || signal_number == SIGTSTP;
}

const std::vector<int> &caught_signals() {
  static const std::vector<int> SIGNALS = signals_to_catch();
  return SIGNALS;
}

using handlers = std::vector<struct sigaction>;

void switch_to_raw() {
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// Gives the terminal back before the signal does what it always does.
void on_signal(int signal_number) {
  int keep = errno;
  if (switched != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  // Only a stop comes back here, after fg: take the key read up again where it was.
  struct sigaction act {};
  act.sa_handler = on_signal;
  sigemptyset(&act.sa_mask);
  sigaction(signal_number, &act, nullptr);
  if (switched != 0 && tcgetattr(STDIN_FILENO, &saved) == 0) {
    switch_to_raw();
  }
  resumed = 1;
  errno = keep;
}

// The terminal is switched for exactly one read and switched back on every way out.
struct raw_terminal {
  handlers old = handlers(caught_signals().size());
  bool ok = false;

  raw_terminal() {
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
      return;
    }
    catch_signals(caught_signals(), on_signal, old);
    switched = 1;
    switch_to_raw();
    ok = true;
  }
  ~raw_terminal() {
    if (!ok) {
      return;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    switched = 0;
    release_signals(caught_signals(), old);
  }
  raw_terminal(const raw_terminal &) = delete;
  raw_terminal &operator=(const raw_terminal &) = delete;
};

#ifdef SIGTABLE_HAVE_READLINE

// While Readline edits a line, the signals that it leaves alone give the terminal back as it was when
// the line began, before they end the program.
struct line_signals {
  std::vector<int> signals;
  handlers old;
  bool ok = false;

  line_signals() {
    for (int signal_number : caught_signals()) {
      if (!readline_catches(signal_number)) {
        signals.push_back(signal_number);
      }
    }
    old.resize(signals.size());
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
      return;
    }
    switched = 1;
    catch_signals(signals, on_signal, old);
    ok = true;
  }
  ~line_signals() {
    if (ok) {
      release_signals(signals, old);
      switched = 0;
    }
  }
  line_signals(const line_signals &) = delete;
  line_signals &operator=(const line_signals &) = delete;
};

#endif

int read_terminal_key(const char *prompt) {
  resumed = 0;
  raw_terminal term;
  // The caught signals are let in only while the key is waited for, so that a stop that comes before
  // the wait is seen at it, and the prompt is shown again.
  signals_held waiting(caught_signals());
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

int read_key(const char *prompt) {
  std::fflush(stdout);
  if (isatty(STDIN_FILENO) != 0) {
    return read_terminal_key(prompt);
  }
  return getc(stdin);
}

line_read read_text_line(char *line, std::size_t capacity, const char *prompt) {
  std::fflush(stdout);
#ifdef SIGTABLE_HAVE_READLINE
  // Only a person at a terminal edits; a script's bytes must go through untouched, and so must its output.
  if (isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0) {
    line_signals caught;
    return read_edited_line(line, capacity, prompt);
  }
#else
  (void)prompt;
#endif
  return read_plain_line(line, capacity);
}

line_read read_prompt_line(char *line, std::size_t capacity, const char *prompt) {
  bool typed = isatty(STDIN_FILENO) != 0;
#ifdef SIGTABLE_HAVE_READLINE
  if (typed && isatty(STDOUT_FILENO) != 0) {
    std::fflush(stdout);
    line_signals caught;
    return read_prompted_line(line, capacity, prompt);
  }
#endif
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  line_read got = read_plain_line(line, capacity);
  // Nothing typed at a terminal echoed a line break.
  if (!typed || got == LINE_NONE) {
    std::fputc('\n', stdout);
  }
  return got;
}

} // namespace sigtable::dialogue
