// Runs the built program as a user's script would: standard input from a string, standard output
// captured, in a folder of the test's choosing.
#ifndef SIGTABLE_TESTS_RUNBINARY_H
#define SIGTABLE_TESTS_RUNBINARY_H

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

struct runresult {
  std::string out; // everything written on standard output
  std::string err; // everything written on standard error (the program should write none)
  int status = -1; // exit status, or 128 + signal number
  bool timedout = false;
};

// Runs ARGS (ARGS[0] the program; empty means the built sigtable alone) in DIR with INPUT piped to
// its standard input, killing it after TIMEOUT seconds. SHELLPREFIX, when not empty, is run by
// /bin/sh before exec, e.g. "ulimit -s 256".
runresult runbinary(const std::string &dir, const std::string &input, double timeout = 10.0,
                    const std::vector<std::string> &args = {}, const std::string &shellprefix = "");

// A fresh empty folder under the system's temporary folder, removed by removetree.
std::string maketempdir();
void removetree(const std::string &dir);

// A fresh empty folder for one test, removed with everything in it however the test ends.
struct tempdir {
  std::string path = maketempdir();
  tempdir() = default;
  ~tempdir() { removetree(path); }
  tempdir(const tempdir &) = delete;
  tempdir &operator=(const tempdir &) = delete;
  // PATH/NAME.
  std::string at(const std::string &name) const { return path + "/" + name; }
};

std::string readfile(const std::string &path);
void writefile(const std::string &path, const std::string &bytes);
bool fileexists(const std::string &path);

// The regular files of DIR with their bytes, and the names of everything in it.
std::map<std::string, std::string> listfiles(const std::string &dir);
std::set<std::string> listnames(const std::string &dir);

// What WRITE(fp) puts into a fresh temporary stream.
template <typename F> std::string writtenbytes(F write) {
  FILE *fp = std::tmpfile();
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
  std::fclose(fp);
  return bytes;
}

// A monotonic clock in seconds, for the deadlines of the runs.
double clocknow();

// TEXT as a DOS editor saves it: every LF made CR LF.
std::string dostext(const std::string &text);

#endif
