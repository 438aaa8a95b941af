// Signals held back and caught for a while, and the list of those that end a run.
#ifndef SIGTABLE_SIGBLOCK_H
#define SIGTABLE_SIGBLOCK_H

#include <csignal>
#include <cstddef>
#include <vector>

namespace sigtable::reader {

// Every signal whose default action ends the process, but SIGKILL, which cannot be caught: the real-time
// signals among them.
inline const std::vector<int> &ending_signals() {
  static const std::vector<int> SIGNALS = [] {
    std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM, SIGUSR1,  SIGUSR2, SIGPIPE,
                                SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM, SIGPOLL, SIGPWR,   SIGSYS,  SIGABRT,
                                SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV,   SIGTRAP, SIGSTKFLT};
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
      signals.push_back(signal_number);
    }
    return signals;
  }();
  return SIGNALS;
}

// While one exists, SIGNALS are blocked; any that came meanwhile are delivered when it is destroyed.
struct signals_held {
  sigset_t before{}; // the signal mask to restore, which also lets the blocked signals in for a wait

  template <typename LIST> explicit signals_held(const LIST &signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : signals) {
      sigaddset(&set, signal_number);
    }
    sigprocmask(SIG_BLOCK, &set, &before);
  }
  ~signals_held() { sigprocmask(SIG_SETMASK, &before, nullptr); }
  signals_held(const signals_held &) = delete;
  signals_held &operator=(const signals_held &) = delete;
};

// Gives each of SIGNALS the handler HANDLER, keeping what each did in OLD. A signal that the user's
// environment ignores stays ignored.
template <typename LIST, typename ACTIONS>
void catch_signals(const LIST &signals, void (*handler)(int), ACTIONS &old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    sigaction(signals[i], nullptr, &old[i]);
    if (old[i].sa_handler != SIG_IGN) {
      sigaction(signals[i], &action, nullptr);
    }
  }
}

// Gives each of SIGNALS back what it did, as catch_signals kept it in OLD.
template <typename LIST, typename ACTIONS> void release_signals(const LIST &signals, const ACTIONS &old) {
  for (std::size_t i = 0; i < signals.size(); ++i) {
    sigaction(signals[i], &old[i], nullptr);
  }
}

} // namespace sigtable::reader

#endif
