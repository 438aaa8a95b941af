#include "function.h"

#include "console.h"
#include "textfile.h"

#include <array>
#include <cstring>

int getoption() {
  for (;;) {
    std::puts("Enter option: y/n.");
    int c = readkey();
    if (c == EOF) {
      return 'n';
    }
    if (c >= 'A' && c <= 'Z') {
      c = c - 'A' + 'a';
    }
    if (c == 'y' || c == 'n') {
      return c;
    }
    std::puts("\aInvalid option. Enter 'y' or 'n'.");
  }
}

namespace {

// Phase A: a name within SIZE characters, or false when the user abandons.
bool askname(char *filename, int size) {
  for (;;) {
    std::puts("Enter filename.");
    if (!readtextline(filename, FILENAME_SIZE)) {
      return false;
    }
    if (checklength(filename, size) == 0) {
      return true;
    }
    std::puts("Check filename.\nEnter 'y' to try again.\nEnter 'n' to abort.");
    if (getoption() == 'n') {
      return false;
    }
  }
}

} // namespace

FILE *openfile(char *filename, int size, const char *mode, FILE *guard) {
  for (;;) {
    if (!askname(filename, size)) {
      return nullptr;
    }
    // Phase B: open, and after each failure a new name without the length check.
    for (;;) {
      openfault fault = OPEN_OK;
      FILE *fp = textopen(filename, mode, guard, &fault);
      if (fp != nullptr) {
        return fp;
      }
      if (fault == OPEN_IS_GUARDED) {
        std::fputs("Error: the signature table cannot be written to the structure file - ", stdout);
        std::fputs(filename, stdout);
        std::puts("\nEnter 'y' to try again.\nEnter 'n' to abort.");
        if (getoption() == 'n') {
          return nullptr;
        }
        break;
      }
      std::fputs("Error: cannot open file - ", stdout);
      std::fputs(filename, stdout);
      std::puts("\nCheck filename. Check the drive.\nEnter 'y' to try again.\nEnter 'n' to abort.");
      if (getoption() == 'n') {
        return nullptr;
      }
      std::puts("Enter filename");
      if (!readtextline(filename, FILENAME_SIZE)) {
        return nullptr;
      }
    }
  }
}

int checklength(const char *filename, int size) {
  std::array<char, 12> limit{};
  intoasc(size, limit.data());
  if (std::strlen(filename) > static_cast<std::size_t>(size < 0 ? 0 : size)) {
    std::fputs("Filename cannot have more than ", stdout);
    std::fputs(limit.data(), stdout);
    std::fputs(" characters.\n", stdout);
    return 1;
  }
  return 0;
}

void intoasc(int n, char *s) {
  // Unsigned, so that the most negative int has a magnitude too.
  unsigned int m = n < 0 ? 0U - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
  int i = 0;
  do {
    s[i++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m > 0);
  if (n < 0) {
    s[i++] = '-';
  }
  s[i] = '\0';
  reverse(s);
}

void reverse(char *s) {
  std::size_t i = 0;
  std::size_t j = std::strlen(s);
  while (j > 0 && i < j - 1) {
    char c = s[i];
    s[i] = s[j - 1];
    s[j - 1] = c;
    ++i;
    --j;
  }
}
