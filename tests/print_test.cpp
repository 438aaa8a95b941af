// The example's sheet as a user gets it on paper: printed to PDF by a real browser, and read back as
// text laid out as it is printed.
#include "chipfile.h"
#include "runbinary.h"
#include "sheet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string EXAMPLE = std::string(SIGTABLE_EXAMPLES) + "/board.txt";
const std::string EXAMPLE_SHEET = std::string(SIGTABLE_EXAMPLES) + "/board-sheet.html";

// The full name of the first of NAMES found on the search path; empty when none is.
std::string findprogram(const std::vector<std::string> &names) {
  const char *path = std::getenv("PATH");
  for (const std::string &name : names) {
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      std::string full = (dir.empty() ? "." : dir) + "/" + name;
      if (access(full.c_str(), X_OK) == 0) {
        return full;
      }
    }
  }
  return {};
}

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> found;
  std::stringstream in(text);
  std::string word;
  while (in >> word) {
    found.push_back(word);
  }
  return found;
}

template <std::size_t N> std::vector<std::string> fieldwords(const std::array<char, N> &field) {
  return words(std::string(field.data(), strnlen(field.data(), N)));
}

// What a row of the drawing reads from left to right: pin A's mode, signature, number and name, then
// pin B's name, number, signature and mode.
std::vector<std::string> rowwords(const pin *a, const pin *b) {
  std::vector<std::string> row;
  auto add = [&row](const std::vector<std::string> &more) {
    row.insert(row.end(), more.begin(), more.end());
  };
  if (a->pmode != 0 && a->pmode != '\n') {
    row.push_back(std::string(1, static_cast<char>(a->pmode)));
  }
  add(fieldwords(a->psig));
  add(fieldwords(a->pnum));
  add(fieldwords(a->pname));
  add(fieldwords(b->pname));
  add(fieldwords(b->pnum));
  add(fieldwords(b->psig));
  if (b->pmode != 0 && b->pmode != '\n') {
    row.push_back(std::string(1, static_cast<char>(b->pmode)));
  }
  return row;
}

std::string joined(const std::vector<std::string> &w) {
  std::string s;
  for (const std::string &x : w) {
    s += (s.empty() ? "" : " ") + x;
  }
  return s;
}

// Whether one line of TEXT holds ROW's words one after the other.
bool ononeline(const std::string &text, const std::vector<std::string> &row) {
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string padded = " " + joined(words(line)) + " ";
    if (padded.find(" " + joined(row) + " ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

struct listdeleter {
  void operator()(chip *p) const { releasestructure(p); }
};
using chiplist = std::unique_ptr<chip, listdeleter>;

chiplist readexample() {
  FILE *fp = std::fopen(EXAMPLE.c_str(), "r");
  if (fp == nullptr) {
    ADD_FAILURE() << "cannot open " << EXAMPLE;
    return nullptr;
  }
  readfault fault = READ_OK;
  readnotes notes;
  chiplist list(creatstructure(nullptr, fp, &fault, &notes));
  std::fclose(fp);
  EXPECT_EQ(fault, READ_OK);
  return list;
}

// Each package's pins 1 and N, and N/2 and N/2+1, stand left and right on one printed line.
TEST(Print, RowsOfEveryPackageStandOnOneLine) {
  std::string browser = findprogram({"chromium", "chromium-browser"});
  if (browser.empty()) {
    GTEST_SKIP() << "no Chromium on the search path (.ci/deps installs the chromium package): the sheet "
                    "was not printed";
  }
  std::string pdftotext = findprogram({"pdftotext"});
  ASSERT_FALSE(pdftotext.empty()) << "pdftotext is missing: .ci/deps installs poppler-utils";

  std::string dir = maketempdir();
  writefile(dir + "/board-sheet.html", readfile(EXAMPLE_SHEET));
  std::vector<std::string> args{browser,
                                "--headless",
                                "--disable-gpu",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--user-data-dir=" + dir + "/profile",
                                "--no-pdf-header-footer",
                                "--print-to-pdf=" + dir + "/sheet.pdf"};
  // Its sandbox refuses to start for root, and is needed for no one else.
  if (geteuid() == 0) {
    args.push_back("--no-sandbox");
  }
  args.push_back("file://" + dir + "/board-sheet.html");
  runresult printed = runbinary(dir, "", 120.0, args, "export HOME=\"$PWD\"");
  ASSERT_FALSE(printed.timedout) << printed.err;
  ASSERT_EQ(printed.status, 0) << printed.err;
  ASSERT_TRUE(fileexists(dir + "/sheet.pdf")) << printed.err;

  runresult read = runbinary(dir, "", 60.0, {pdftotext, "-layout", dir + "/sheet.pdf", "-"});
  ASSERT_EQ(read.status, 0) << read.err;
  const std::string &text = read.out;
  removetree(dir);

  chiplist list = readexample();
  int packages = 0;
  for (const chip *c = list.get(); c != nullptr; c = c->nextchip) {
    if (chooseform(c->firstpin) != DRAW_DIP) {
      continue;
    }
    ++packages;
    int n = countdippins(c->firstpin);
    dippins bynumber{};
    sortdippins(c->firstpin, bynumber);
    for (int a : {1, n / 2}) {
      int b = n + 1 - a;
      ASSERT_NE(bynumber[a], nullptr);
      ASSERT_NE(bynumber[b], nullptr);
      std::vector<std::string> row = rowwords(bynumber[a], bynumber[b]);
      EXPECT_TRUE(ononeline(text, row)) << c->cnumsys.data() << " pins " << a << " and " << b << ": \""
                                        << joined(row) << "\" not on one line of\n"
                                        << text;
    }
  }
  EXPECT_EQ(packages, 3);
}

} // namespace
