// Runs the built program on a pseudo-terminal, as a user at a terminal does: keys typed on the master
// side, the screen read back from it, the terminal's settings read through the slave side.
#ifndef SIGTABLE_TESTS_PTYRUN_H
#define SIGTABLE_TESTS_PTYRUN_H

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct pty_options {
  std::string dir = ".";         // the working folder
  std::vector<std::string> args; // the arguments after the program's name
  std::vector<std::string> env;  // NAME=VALUE over the test's environment, TERM=dumb and INPUTRC=/dev/null
  bool piped_stdout = false;     // standard output to a pipe (pty_run::out) instead of the terminal
  bool job_control = false;      // started as the foreground job of a job-control shell
  bool ignore_interrupt = false; // started with SIGINT ignored, as after `trap '' INT`
};

// One run. The slave side stays open here, so that the settings can be read at any moment and outlive
// the program, and the screen never hangs up.
struct pty_run {
  std::string term; // what the terminal shows: the program's output and the terminal's echo
  std::string out;  // standard output, when piped
  std::string err;  // standard error, always a pipe
  // The job-control shell's account: "[stopped N]", "[line TEXT]", "[exit N]", "[signal N]".
  std::string report;
  termios initial{}; // the settings of the fresh terminal
  pid_t pid = -1;    // the program, or the shell that runs it
  int master = -1;
  int slave = -1;
  int output_fd = -1;
  int error_fd = -1;
  int report_fd = -1;

  pty_run() = default;
  pty_run(const pty_run &) = delete;
  pty_run &operator=(const pty_run &) = delete;
  ~pty_run();
};

// Starts the built sigtable on a fresh 80x24 terminal; false (and a test failure) when it cannot.
bool start_program(pty_run &run, const pty_options &options);

void type_keys(const pty_run &run, const std::string &keys);

// Reads until TEXT stands in STREAM (one of RUN's texts) at or after FROM, and gives back where it ends;
// npos, with a test failure, when it has not come within the deadline.
std::size_t wait_for_text(pty_run &run, const std::string &stream, const std::string &text,
                          std::size_t from = 0);

// Waits until the program reads key by key (line mode off), its key read or Readline at a name, and
// sleeps until the next key comes.
bool wait_for_raw_mode(pty_run &run);

termios read_settings(const pty_run &run);

// Waits for the end of the run and collects the rest of its output: "exit N" or "signal N", or
// "running" (with a test failure) when it did not end within the deadline.
std::string finish_run(pty_run &run);

#endif
