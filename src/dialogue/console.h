// The console as the dialogue needs it: whole lines, and single keys without echo or Enter.
#ifndef SIGTABLE_CONSOLE_H
#define SIGTABLE_CONSOLE_H

#include <cstddef>

namespace sigtable::dialogue {

// How a line read ended.
enum line_read {
  LINE_NONE,    // no line: the end of standard input
  LINE_WHOLE,   // the line is in the buffer as it was typed
  LINE_PARTIAL, // the line was longer than the buffer holds, or held a NUL byte: only what fitted is kept
};

// Reads one line from standard input into LINE (CAPACITY bytes), without its line break, and from a pipe
// or a file without the CR of a CR LF. A longer line is consumed whole and its first CAPACITY - 1
// characters are kept.
// When both standard input and standard output are terminals, the line is edited with GNU Readline
// (where the build has it): Tab completes file names, and the names read so far are its history. PROMPT
// is the line shown again when the program is taken back up after a stop at the line.
line_read read_text_line(char *line, std::size_t capacity, const char *prompt);

// Reads one key: from a terminal without echo and without waiting for Enter, otherwise the next byte
// of standard input. Nothing after the key is taken. EOF when no key could be read. PROMPT is the line
// shown again when the program is taken back up after a stop at the key.
int read_key(const char *prompt);

// Writes PROMPT and reads the answer on the same line into LINE (CAPACITY bytes), as read_text_line reads,
// but edited after the prompt where both sides are terminals, without completion or history. The line is
// always ended afterwards, so that what comes next starts on a line of its own: by the Enter typed, or,
// when nothing was typed at a terminal (a pipe, the end of input), by a line break written.
line_read read_prompt_line(char *line, std::size_t capacity, const char *prompt);

} // namespace sigtable::dialogue

#endif
