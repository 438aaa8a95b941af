// Loads the board for the fault-finding forms and writes their lines and verdict.
#include "forms/searchio.h"

#include "board/nets.h"
#include "find/probe.h"
#include "reader/shown.h"
#include "reader/stdstreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool refusedoutput(const char *name, const char *noun) {
  struct stat in {};
  struct stat out {};
  int got = isstdname(name) ? fstat(STDIN_FILENO, &in) : stat(name, &in);
  if (got != 0 || !(S_ISREG(in.st_mode) || S_ISFIFO(in.st_mode)) || fstat(STDOUT_FILENO, &out) != 0 ||
      !samefile(in, out)) {
    return false;
  }
  complain("- is the %s; the search's output is not written over it", noun);
  return true;
}

bool loadboard(const char *name, structure &root, board &b) {
  chip *p = nullptr;
  bool read = loadstructure(name, &p);
  root.reset(p);
  if (!read) {
    return false;
  }
  try {
    b = creatboard(root.get());
  } catch (const std::bad_alloc &) {
    complain("not enough memory for the nets of %s", name);
    return false;
  }
  return true;
}

void writeline(const std::string &line) {
  std::string shown = showntext(line);
  shown += '\n';
  std::fwrite(shown.data(), 1, shown.size(), stdout);
}

void writeverdict(const probesearch &s, const char *structname) {
  if (s.verdict == VERDICT_NOOUTPUT && s.start == NOWHERE_ON_BOARD) {
    writeline("No output of the board is known: give the pin to start at, as sigtable --probe " +
              quotename(structname) + " PIN.");
  }
  for (const std::string &line : verdictlines(s)) {
    writeline(line);
  }
}

int verdictstatus(const probesearch &s) {
  return s.verdict == VERDICT_ALLRIGHT && unreadoutputs(s).empty() ? 0 : 1;
}

int checkwritten(int status) {
  if (endwritten()) {
    complain("cannot write -: %s", std::strerror(errno));
    return 1;
  }
  return status;
}
