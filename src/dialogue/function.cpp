// The console dialogue's routines: a file name asked for, its length checked, the file opened with retry
// and abort, y/n options. The keys and lines themselves are left to the console.
#include "dialogue/function.h"

#include "dialogue/console.h"
#include "reader/textfile.h"

#include <array>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sigtable::dialogue {

using namespace sigtable::reader;

namespace {

const char OPTION_PROMPT[] = "Enter option: y/n.";

} // namespace

int get_option() {
  for (;;) {
    std::puts(OPTION_PROMPT);
    int c = read_key(OPTION_PROMPT);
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

int ask_retry(const char *error, const char *name, const char *advice) {
  std::fputs(error, stdout);
  std::fputs(name, stdout);
  std::putchar('\n');
  if (advice != nullptr) {
    std::puts(advice);
  }
  std::puts("Enter 'y' to try again.\nEnter 'n' to abort.");
  return get_option();
}

namespace {

const char ENTER_NAME[] = "Enter filename.";
const char ENTER_NAME_AGAIN[] = "Enter filename";

// What a name line gave. A partial name is never opened: it is not the name that was typed.
enum name_state { NAME_WHOLE, NAME_PARTIAL, NAME_ABANDONED };

// Writes PROMPT and reads a name into FILENAME.
name_state read_name(char *filename, const char *prompt) {
  std::puts(prompt);
  switch (read_text_line(filename, FILENAME_SIZE, prompt)) {
  case LINE_WHOLE:
    return NAME_WHOLE;
  case LINE_PARTIAL:
    return NAME_PARTIAL;
  default:
    return NAME_ABANDONED;
  }
}

// A name within LENGTH_LIMIT characters, or NAME_ABANDONED. *FAILED is set when a name is refused.
name_state ask_name(char *filename, int length_limit, bool *failed) {
  for (;;) {
    name_state name = read_name(filename, ENTER_NAME);
    if (name == NAME_ABANDONED || check_length(filename, length_limit) == 0) {
      return name;
    }
    *failed = true;
    std::puts("Check filename.\nEnter 'y' to try again.\nEnter 'n' to abort.");
    if (get_option() == 'n') {
      return NAME_ABANDONED;
    }
  }
}

// Why a file in use is refused.
const char *refusal(open_fault fault) {
  if (fault == OPEN_IS_GUARDED) {
    return "Error: the signature table cannot be written to the structure file - ";
  }
  return "Error: the signature table cannot be written to the file that the answers are read from - ";
}

// After FILENAME could not be opened for FAULT: the choice, then the next name. A file in use starts the
// dialogue again from the name; any other failure asks for a name that skips the length check.
name_state ask_again(char *filename, int length_limit, open_fault fault, bool *failed) {
  if (fault == OPEN_IS_GUARDED || fault == OPEN_IS_INPUT) {
    if (ask_retry(refusal(fault), filename, nullptr) == 'n') {
      return NAME_ABANDONED;
    }
    return ask_name(filename, length_limit, failed);
  }
  if (ask_retry("Error: cannot open file - ", filename, CHECK_DRIVE) == 'n') {
    return NAME_ABANDONED;
  }
  return read_name(filename, ENTER_NAME_AGAIN);
}

} // namespace

namespace {

// True when NAME is a regular file that standard output writes.
bool is_stdout_file(const char *name) {
  struct stat st {};
  struct stat out {};
  return stat(name, &st) == 0 && S_ISREG(st.st_mode) && fstat(STDOUT_FILENO, &out) == 0 && same_file(st, out);
}

// NAME opened with MODE into OUT, as an output written whole when WHOLE; FAULT tells why not. A folder
// that takes no new file fails as a file that cannot be opened does.
bool open_named_file(const char *name, const char *mode, FILE *guard, bool whole, text_output *out,
                     open_fault *fault) {
  if (!whole || is_stdout_file(name)) {
    *out = text_output{};
    out->file = open_text_file(name, mode, guard, fault);
    return out->file.fp != nullptr;
  }
  if (!create_text_output(name, guard, out, fault)) {
    *fault = *fault == OPEN_NO_TEMP ? OPEN_FAILED : *fault;
    return false;
  }
  return true;
}

bool open_asked_file(char *filename, int length_limit, const char *mode, FILE *guard, bool whole,
                     text_output *out, bool *failed) {
  bool failure = false;
  bool opened = false;
  name_state name = ask_name(filename, length_limit, &failure);
  while (name != NAME_ABANDONED) {
    open_fault fault = OPEN_FAILED;
    opened = name == NAME_WHOLE && open_named_file(filename, mode, guard, whole, out, &fault);
    if (opened) {
      break;
    }
    failure = true;
    name = ask_again(filename, length_limit, fault, &failure);
  }
  if (failed != nullptr) {
    *failed = !opened && failure;
  }
  return opened;
}

} // namespace

file_owner open_file(char *filename, int length_limit, const char *mode, FILE *guard, bool *failed) {
  text_output opened;
  open_asked_file(filename, length_limit, mode, guard, false, &opened, failed);
  return std::move(opened.file);
}

bool open_output(char *filename, int length_limit, FILE *guard, text_output *out, bool *failed) {
  *out = text_output{};
  return open_asked_file(filename, length_limit, "w", guard, true, out, failed);
}

int check_length(const char *filename, int length_limit) {
  std::array<char, 12> limit{};
  integer_to_ascii(length_limit, limit.data());
  if (std::strlen(filename) > static_cast<std::size_t>(length_limit < 0 ? 0 : length_limit)) {
    std::fputs("Filename cannot have more than ", stdout);
    std::fputs(limit.data(), stdout);
    std::fputs(" characters.\n", stdout);
    return 1;
  }
  return 0;
}

void integer_to_ascii(int number, char *text) {
  // Unsigned, so that the most negative int has a magnitude too.
  unsigned int magnitude =
      number < 0 ? 0U - static_cast<unsigned int>(number) : static_cast<unsigned int>(number);
  int i = 0;
  do {
    text[i++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (number < 0) {
    text[i++] = '-';
  }
  text[i] = '\0';
  reverse(text);
}

void reverse(char *text) {
  std::size_t i = 0;
  std::size_t j = std::strlen(text);
  while (j > 0 && i < j - 1) {
    char c = text[i];
    text[i] = text[j - 1];
    text[j - 1] = c;
    ++i;
    --j;
  }
}

} // namespace sigtable::dialogue
