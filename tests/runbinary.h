// Runs the built program as a user's script would: standard input from a string, standard output
// captured, in a folder of the test's choosing.
#ifndef SIGTABLE_TESTS_RUNBINARY_H
#define SIGTABLE_TESTS_RUNBINARY_H

#include "reader/fileowner.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

struct run_result {
  std::string out; // everything written on standard output
  std::string err; // everything written on standard error (the program should write none)
  int status = -1; // exit status, or 128 + signal number
  bool timed_out = false;
};

// Runs ARGS (ARGS[0] the program; empty means the built sigtable alone) in DIR with INPUT piped to
// its standard input, killing it after TIMEOUT seconds. SHELLPREFIX, when not empty, is run by
// /bin/sh before exec, e.g. "ulimit -s 256".
run_result run_binary(const std::string &dir, const std::string &input, double timeout = 10.0,
                      const std::vector<std::string> &args = {}, const std::string &shell_prefix = "");

// A fresh empty folder under the system's temporary folder, removed by remove_tree.
std::string make_temporary_folder();
void remove_tree(const std::string &dir);

// A fresh empty folder for one test, removed with everything in it however the test ends.
struct temporary_folder {
  std::string path = make_temporary_folder();
  temporary_folder() = default;
  ~temporary_folder() { remove_tree(path); }
  temporary_folder(const temporary_folder &) = delete;
  temporary_folder &operator=(const temporary_folder &) = delete;
  // PATH/NAME.
  std::string at(const std::string &name) const { return path + "/" + name; }
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);

// The regular files of DIR with their bytes, and the names of everything in it.
std::map<std::string, std::string> list_files(const std::string &dir);
std::set<std::string> list_names(const std::string &dir);

// What WRITE(fp) puts into a fresh temporary stream.
template <typename F> std::string written_bytes(F write) {
  sigtable::reader::file_owner stream(std::tmpfile());
  FILE *fp = stream.fp;
  if (fp == nullptr) {
    std::abort();
  }
  write(fp);
  std::fflush(fp);
  std::rewind(fp);
  std::string bytes;
  for (int c = std::fgetc(fp); c != EOF; c = std::fgetc(fp)) {
    bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

// A monotonic clock in seconds, for the deadlines of the runs.
double clock_now();

// TEXT as a DOS editor saves it: every LF made CR LF.
std::string dos_text(const std::string &text);

#endif
