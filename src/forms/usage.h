// The program's usage: the synopsis of every form, and the help.
#ifndef SIGTABLE_USAGE_H
#define SIGTABLE_USAGE_H

namespace sigtable::forms {

// The forms, one line each, as a usage error shows them. A new form adds its line here.
extern const char SYNOPSIS[];

// Writes what --help shows: the synopsis, then what each form does.
void show_help();

} // namespace sigtable::forms

#endif
