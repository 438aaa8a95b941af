#include "sigtable.h"

#include "function.h"

#include <array>

int creatsigtable(chip *p, FILE *source) {
  std::puts("Write the signature table to a file?");
  if (getoption() != 'y') {
    return 0;
  }
  std::array<char, FILENAME_SIZE> filename{};
  for (;;) {
    FILE *fp = openfile(filename.data(), 63, "w", source);
    if (fp == nullptr) {
      return 0;
    }
    bool written = writesigtable(p, fp);
    if (std::fclose(fp) == 0 && written) {
      return 0;
    }
    std::fputs("Error: cannot write file - ", stdout);
    std::fputs(filename.data(), stdout);
    std::puts("\nCheck filename. Check the drive.\nEnter 'y' to try again.\nEnter 'n' to abort.");
    if (getoption() == 'n') {
      return 1;
    }
  }
}

bool writesigtable(const chip *p, FILE *fp) {
  // A failed write stays failed, so one look per chip stops a long table early.
  for (; p != nullptr && std::ferror(fp) == 0; p = p->nextchip) {
    fputs_unlocked("System chip number:  ", fp);
    fputs_unlocked(p->cnumsys.data(), fp);
    fputs_unlocked("\nChip name:           ", fp);
    fputs_unlocked(p->cname.data(), fp);
    fputs_unlocked("\n\nPin number          Signature\n", fp);
    printpin(p->firstpin, fp);
  }
  return std::ferror(fp) == 0;
}

void printpin(const pin *p, FILE *fp) {
  for (; p != nullptr; p = p->nextpin) {
    // The number right-aligned in two columns, never cut.
    if (p->pnum[0] == '\0' || p->pnum[1] == '\0') {
      putc_unlocked(' ', fp);
    }
    if (p->pnum[0] == '\0') {
      putc_unlocked(' ', fp);
    }
    fputs_unlocked(p->pnum.data(), fp);
    fputs_unlocked("                  ", fp);
    fputs_unlocked(p->psig.data(), fp);
    putc_unlocked('\n', fp);
  }
  putc_unlocked('\n', fp);
}
