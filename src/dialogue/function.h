// The console dialogue: file names, their length, opening with retry and abort, and y/n options.
#ifndef SIGTABLE_FUNCTION_H
#define SIGTABLE_FUNCTION_H

#include "reader/fileowner.h"

#include <cstdio>

namespace sigtable::reader {
struct text_output;
}

namespace sigtable::dialogue {

// Capacity of the callers' name buffers, terminator included.
constexpr int FILENAME_SIZE = 100;

// The longest name that the dialogue takes, in characters.
constexpr int NAME_LIMIT = 63;

// Asks until the user presses y or n, and gives back 'y' or 'n'; 'n' when no key can be read.
int get_option();

// What the user may mend when a file cannot be opened or written.
constexpr const char *CHECK_DRIVE = "Check filename. Check the drive.";

// Writes ERROR and NAME as a line, ADVICE (when not null) as a line, and the choice to try again or
// abort; gives back the option answered.
int ask_retry(const char *error, const char *name, const char *advice);

// Asks for a file name of at most LENGTH_LIMIT characters into FILENAME (FILENAME_SIZE characters) and
// opens it with MODE, offering to try again after each failure. None when the user abandons; *FAILED
// (when not null) then tells whether a failure went before, which the user gave up on. For writing, the
// file that GUARD has open and the file or pipe that standard input reads are refused, so that neither
// is ever emptied or written into.
reader::file_owner open_file(char *filename, int length_limit, const char *mode, FILE *guard = nullptr,
                             bool *failed = nullptr);

// As open_file for writing, but into OUT, for write_text_output: a regular file is made as an output that
// is written whole (create_text_output), replaced once its new contents are whole. A file that standard
// output writes is written after what it holds, as open_file writes it. False when the user abandons.
bool open_output(char *filename, int length_limit, FILE *guard, reader::text_output *out, bool *failed);

// 1, after saying so, when FILENAME is longer than LENGTH_LIMIT characters; else 0.
int check_length(const char *filename, int length_limit);

// The decimal text of NUMBER into TEXT, which holds at least 12 characters.
void integer_to_ascii(int number, char *text);

// Reverses TEXT in place.
void reverse(char *text);

} // namespace sigtable::dialogue

#endif
