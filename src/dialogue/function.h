// The console dialogue: file names, their length, opening with retry and abort, and y/n options.
#ifndef SIGTABLE_FUNCTION_H
#define SIGTABLE_FUNCTION_H

#include <cstdio>

struct textoutput;

// Capacity of the callers' name buffers, terminator included.
constexpr int FILENAME_SIZE = 100;

// The longest name that the dialogue takes, in characters.
constexpr int NAME_LIMIT = 63;

// Asks until the user presses y or n, and gives back 'y' or 'n'; 'n' when no key can be read.
int getoption();

// What the user may mend when a file cannot be opened or written.
constexpr const char *CHECK_DRIVE = "Check filename. Check the drive.";

// Writes ERROR and NAME as a line, ADVICE (when not null) as a line, and the choice to try again or
// abort; gives back the option answered.
int askretry(const char *error, const char *name, const char *advice);

// Asks for a file name of at most MAXLENGTH characters into FILENAME (FILENAME_SIZE characters) and
// opens it with MODE, offering to try
// again after each failure. Null when the user abandons; *FAILED (when not null) then tells whether a
// failure went before, which the user gave up on. For writing, the file that GUARD has open and the file
// or pipe that standard input reads are refused, so that neither is ever emptied or written into.
FILE *openfile(char *filename, int maxlength, const char *mode, FILE *guard = nullptr,
               bool *failed = nullptr);

// As openfile for writing, but the file is made as an output that is written whole (textcreate): a
// regular file is replaced once its new contents are whole, and OUT is given to writetextoutput. A
// file that standard output writes is written after what it holds, as openfile writes it.
FILE *openoutput(char *filename, int maxlength, FILE *guard, textoutput *out, bool *failed);

// 1, after saying so, when FILENAME is longer than MAXLENGTH characters; else 0.
int checklength(const char *filename, int maxlength);

// The decimal text of N into S, which holds at least 12 characters.
void intoasc(int n, char *s);

// Reverses S in place.
void reverse(char *s);

#endif
