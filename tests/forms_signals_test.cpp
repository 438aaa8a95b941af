// Every signal whose default action ends the run, but SIGKILL, removes the temporary file of an output
// being replaced before the run ends, and leaves the older file as it was.
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct signal_case {
  std::string name;
  int signal;
};

void PrintTo(const signal_case &c, std::ostream *os) {
  *os << c.name;
}

std::vector<signal_case> signal_cases() {
  std::vector<signal_case> cases = {{"SIGPWR", SIGPWR},     {"SIGIO", SIGIO},      {"SIGVTALRM", SIGVTALRM},
                                    {"SIGPROF", SIGPROF},   {"SIGABRT", SIGABRT},  {"SIGSEGV", SIGSEGV},
                                    {"SIGBUS", SIGBUS},     {"SIGFPE", SIGFPE},    {"SIGILL", SIGILL},
                                    {"SIGSYS", SIGSYS},     {"SIGTRAP", SIGTRAP},  {"SIGSTKFLT", SIGSTKFLT},
                                    {"SIGXCPU", SIGXCPU},   {"SIGALRM", SIGALRM},  {"SIGUSR2", SIGUSR2},
                                    {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX}};
  return cases;
}

class EndingSignal : public testing::TestWithParam<signal_case> {};

TEST_P(EndingSignal, RemovesTheTemporaryFileAndKeepsTheOlderTable) {
  const signal_case &c = GetParam();
  temporary_folder dir;
  // The first close of the run raises the signal, as one that comes mid-write; the sanitizer is told
  // to leave the signals it would take for a fault of its own to the program, and no core is made.
  std::string prefix =
      std::string("ulimit -c 0 && export LD_PRELOAD=") + SIGTABLE_CLOSEFAULT +
      " SIGTABLE_CLOSEFAULT='signal " + std::to_string(c.signal) +
      "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:handle_segv=0:"
      "handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0\"";
  check_run(dir, {{{"board.txt", TWO_PIN_BOARD}, {"table.txt", "the older table\n"}},
                  {"--table", "board.txt", "table.txt"},
                  "",
                  "",
                  "",
                  128 + c.signal,
                  {},
                  "",
                  prefix});
}

INSTANTIATE_TEST_SUITE_P(Replace, EndingSignal, testing::ValuesIn(signal_cases()), case_name<signal_case>);

} // namespace
