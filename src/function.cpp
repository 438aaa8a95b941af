#include "function.h"

#include "console.h"
#include "textfile.h"

#include <array>
#include <cstring>

namespace {

const char OPTION_PROMPT[] = "Enter option: y/n.";

} // namespace

int getoption() {
  for (;;) {
    std::puts(OPTION_PROMPT);
    int c = readkey(OPTION_PROMPT);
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

int askretry(const char *error, const char *name, const char *advice) {
  std::fputs(error, stdout);
  std::fputs(name, stdout);
  std::putchar('\n');
  if (advice != nullptr) {
    std::puts(advice);
  }
  std::puts("Enter 'y' to try again.\nEnter 'n' to abort.");
  return getoption();
}

namespace {

// A name within SIZE characters, or false when the user abandons.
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

// Why a file in use is refused; the dialogue then starts again from the name.
const char *refusal(openfault fault) {
  if (fault == OPEN_IS_GUARDED) {
    return "Error: the signature table cannot be written to the structure file - ";
  }
  return "Error: the signature table cannot be written to the file that the answers are read from - ";
}

} // namespace

FILE *openfile(char *filename, int size, const char *mode, FILE *guard) {
  for (;;) {
    if (!askname(filename, size)) {
      return nullptr;
    }
    // The open, and after each failure a new name that skips the length check.
    for (;;) {
      openfault fault = OPEN_OK;
      FILE *fp = textopen(filename, mode, guard, &fault);
      if (fp != nullptr) {
        return fp;
      }
      if (fault != OPEN_FAILED) {
        if (askretry(refusal(fault), filename, nullptr) == 'n') {
          return nullptr;
        }
        break;
      }
      if (askretry("Error: cannot open file - ", filename, CHECK_DRIVE) == 'n') {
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
