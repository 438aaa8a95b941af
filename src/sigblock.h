// Signals held back while one lives: they wait, and come in when it ends.
#ifndef SIGTABLE_SIGBLOCK_H
#define SIGTABLE_SIGBLOCK_H

#include <csignal>

struct signalsheld {
  sigset_t before{}; // the mask to go back to, and to wait in with the signals let in

  template <typename List> explicit signalsheld(const List &signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : signals) {
      sigaddset(&set, sig);
    }
    sigprocmask(SIG_BLOCK, &set, &before);
  }
  ~signalsheld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
  signalsheld(const signalsheld &) = delete;
  signalsheld &operator=(const signalsheld &) = delete;
};

#endif
