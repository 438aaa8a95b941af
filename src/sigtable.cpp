#include "sigtable.h"

#include "function.h"
#include "textfile.h"

#include <array>
#include <cstring>

int creatsigtable(chip *p, FILE *source) {
  std::puts("Write the signature table to a file?");
  if (getoption() != 'y') {
    return 0;
  }
  std::array<char, FILENAME_SIZE> filename{};
  // Once something has failed, giving up anywhere after it leaves the table unwritten.
  int status = 0;
  for (;;) {
    bool failed = false;
    FILE *fp = openfile(filename.data(), NAME_LIMIT, "w", source, &failed);
    if (fp == nullptr) {
      return failed ? 1 : status;
    }
    if (writewhole(
            fp, [p](FILE *out) { return writesigtable(p, out); }, false) == 0) {
      return 0;
    }
    status = 1;
    if (askretry("Error: cannot write file - ", filename.data(), CHECK_DRIVE) == 'n') {
      return status;
    }
  }
}

namespace {

// The program has one thread, and a long table is a call per row: where the C library has them, writes
// that skip the stream's lock take some 5 % off the whole run.
void putbytes(const char *s, std::size_t n, FILE *fp) {
#ifdef SIGTABLE_HAVE_FWRITE_UNLOCKED
  fwrite_unlocked(s, 1, n, fp);
#else
  std::fwrite(s, 1, n, fp);
#endif
}

void putstring(const char *s, FILE *fp) {
  putbytes(s, std::strlen(s), fp);
}

} // namespace

bool writesigtable(const chip *p, FILE *fp) {
  // A failed write stays failed, so one look per chip stops a long table early.
  for (; p != nullptr && std::ferror(fp) == 0; p = p->nextchip) {
    putstring("System chip number:  ", fp);
    putstring(p->cnumsys.data(), fp);
    putstring("\nChip name:           ", fp);
    putstring(p->cname.data(), fp);
    putstring("\n\nPin number          Signature\n", fp);
    printpin(p->firstpin, fp);
  }
  return std::ferror(fp) == 0;
}

void printpin(const pin *p, FILE *fp) {
  // Each row is put together here and written at once, as "%2s" and "                  %s\n" would write
  // it: a call per piece cost more than the copying on a long table.
  const std::size_t numcap = std::tuple_size<decltype(p->pnum)>::value;
  const std::size_t sigcap = std::tuple_size<decltype(p->psig)>::value;
  const char blanks[] = "                  ";
  std::array<char, 2 + numcap + sizeof blanks + sigcap> row{};
  for (; p != nullptr; p = p->nextpin) {
    std::size_t numlen = strnlen(p->pnum.data(), numcap);
    std::size_t siglen = strnlen(p->psig.data(), sigcap);
    char *r = row.data();
    // The number right-aligned in two columns, never cut.
    for (std::size_t k = numlen; k < 2; ++k) {
      *r++ = ' ';
    }
    std::memcpy(r, p->pnum.data(), numlen);
    r += numlen;
    std::memcpy(r, blanks, sizeof blanks - 1);
    r += sizeof blanks - 1;
    std::memcpy(r, p->psig.data(), siglen);
    r += siglen;
    *r++ = '\n';
    putbytes(row.data(), static_cast<std::size_t>(r - row.data()), fp);
  }
  putbytes("\n", 1, fp);
}
