// The program as a whole: its usage text, its standard streams, and the check of its last output.
#ifndef SIGTABLE_PROGRAM_H
#define SIGTABLE_PROGRAM_H

// The forms, one line each, as a usage error shows them. A new form adds its line here.
extern const char SYNOPSIS[];

// Writes what --help shows: the synopsis, then what each form does.
void showhelp();

// Gives each standard stream that the caller closed /dev/null, opened the other way round, before any
// file is opened.
void keepstdstreams();

// True when something written on standard output was lost; every output is checked so.
bool endwritten();

#endif
