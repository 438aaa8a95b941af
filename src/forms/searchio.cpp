// Loads the board for the fault-finding forms and writes their verdict.
#include "forms/searchio.h"

#include "board/nets.h"
#include "find/probe.h"

#include <cstdio>
#include <string>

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

void writeverdict(const probesearch &s) {
  for (const std::string &line : verdictlines(s)) {
    std::puts(line.c_str());
  }
}

int verdictstatus(const probesearch &s) {
  return s.verdict == VERDICT_ALLRIGHT && unreadoutputs(s).empty() ? 0 : 1;
}
