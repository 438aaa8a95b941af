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

const char ENTER_NAME[] = "Enter filename.";
const char ENTER_NAME_AGAIN[] = "Enter filename";

// Where a name dialogue stands.
enum namestate { NAME_OK, NAME_PARTIAL, NAME_ABANDONED };

// A name within SIZE characters: NAME_PARTIAL when the line held more than FILENAME holds, such as a NUL
// byte. *FAILED is set when a name is refused.
namestate askname(char *filename, int size, bool *failed) {
  for (;;) {
    std::puts(ENTER_NAME);
    lineread got = readtextline(filename, FILENAME_SIZE, ENTER_NAME);
    if (got == LINE_NONE) {
      return NAME_ABANDONED;
    }
    if (checklength(filename, size) == 0) {
      return got == LINE_WHOLE ? NAME_OK : NAME_PARTIAL;
    }
    *failed = true;
    std::puts("Check filename.\nEnter 'y' to try again.\nEnter 'n' to abort.");
    if (getoption() == 'n') {
      return NAME_ABANDONED;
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

// Opens FILENAME, and after each failure a new name, which skips the length check. A partial name is
// never opened: it is not the name that was typed. Null when the user abandons, or *RESTART when the
// dialogue is to start again from the name.
FILE *openname(char *filename, namestate name, const char *mode, FILE *guard, bool *failed, bool *restart) {
  for (;;) {
    openfault fault = OPEN_FAILED;
    FILE *fp = name == NAME_OK ? textopen(filename, mode, guard, &fault) : nullptr;
    if (fp != nullptr) {
      return fp;
    }
    *failed = true;
    if (fault == OPEN_IS_GUARDED || fault == OPEN_IS_INPUT) {
      *restart = askretry(refusal(fault), filename, nullptr) == 'y';
      return nullptr;
    }
    if (askretry("Error: cannot open file - ", filename, CHECK_DRIVE) == 'n') {
      return nullptr;
    }
    std::puts(ENTER_NAME_AGAIN);
    lineread got = readtextline(filename, FILENAME_SIZE, ENTER_NAME_AGAIN);
    if (got == LINE_NONE) {
      return nullptr;
    }
    name = got == LINE_WHOLE ? NAME_OK : NAME_PARTIAL;
  }
}

} // namespace

FILE *openfile(char *filename, int size, const char *mode, FILE *guard, bool *failed) {
  bool failure = false;
  for (;;) {
    namestate name = askname(filename, size, &failure);
    bool restart = false;
    FILE *fp = name == NAME_ABANDONED ? nullptr : openname(filename, name, mode, guard, &failure, &restart);
    if (fp != nullptr || !restart) {
      if (failed != nullptr) {
        *failed = fp == nullptr && failure;
      }
      return fp;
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
