// What the forms without a dialogue share: the structure file opened and read, an output written whole,
// and every diagnostic a line on standard error as `sigtable: ...`. Names are used as given; `-` is
// standard input or output. What each form reads and writes is left to its own file.
#ifndef SIGTABLE_FORMIO_H
#define SIGTABLE_FORMIO_H

#include "reader/fileowner.h"
#include "reader/textfile.h"
#include "structure/chipfile.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>

namespace sigtable::forms {

// A form lists at most this many cut lines of a file, and counts the rest.
constexpr std::size_t CUTS_LISTED = 100;

// True when NAME is "-", which names standard input or output.
bool is_standard_name(const char *name);

// Opens the input NAME of a form for reading ("-": standard input); none, after saying why, when it
// cannot be opened.
reader::file_owner open_input(const char *name);

// The text that FORMAT and ARGS give, as vprintf would write it.
std::string formatted(const char *format, va_list args);

// Every diagnostic: one line on standard error after the program's name, in one write, so that runs
// sharing standard error never mix their lines. A control byte never goes out raw: each is shown as ?.
__attribute__((format(printf, 1, 2))) void complain(const char *format, ...);

// NAME as a failure message shows it: as it is when it holds only printable characters other than
// blanks and quotes, else quoted for the shell ('', 'a b', 'no'$'\n''such').
std::string quoted_for_message(const char *name);

// True when the output NAME ("-": standard output) is the file that IN reads: by any of its names, or as
// standard output redirected to it. A terminal may be both standard input and output. It is refused
// before anything is opened for writing; the open checks again, for a file put in its place.
bool is_input_file(const char *name, FILE *in);

// Says that TARGET, a regular file, is left as it was, for no new file could be made in its folder, and
// ERROR why.
void refuse_new_file(const std::string &target, int error);

// True when the regular file NAME can be replaced now: it may be written, and a new file made in the
// folder of the file that it names; false after saying why not.
bool replaceable(const char *name);

// Says that the NOUN is not written over NAME, which is what WHY says.
void refuse(const char *name, const char *noun, const char *why);

// Reads the structure file NAME, open as IN, into ROOT as every form without a dialogue does: its
// warnings and failures on standard error. False after a failure, with ROOT empty.
bool read_structure_for_form(const char *name, FILE *in, structure::structure_file &root);

// What the reader of a structure file found, held to be told once the form has looked at the list.
struct held_read {
  structure::read_fault fault = structure::READ_OK;
  structure::read_notes notes;
};

// Reads IN as read_structure_for_form does, or the SIZE bytes at BYTES as read_structure_bytes does, telling
// nothing yet: *HELD for tell_read.
void read_structure_held(FILE *in, held_read *held, structure::structure_file &root);
void read_bytes_held(const char *bytes, std::size_t size, held_read *held, structure::structure_file &root);

// Opens the structure file NAME ("-": standard input) and reads it as read_structure_held does, closing it
// again at once; false, after saying why, when it cannot be opened.
bool load_structure_held(const char *name, held_read *held, structure::structure_file &root);

// Tells what the reader of NAME found and held, as read_structure_for_form tells it; false after a failure.
bool tell_read(const char *name, const held_read &held);

// Opens the structure file NAME ("-": standard input) and reads it as read_structure_for_form does, for a
// form that writes its NOUN on standard output: refused first when standard output is that file; false, after
// saying why, when it cannot be opened or read. *WARNED tells whether the reader warned of cut lines or of a
// file cut short.
bool load_structure_for_output(const char *name, const char *noun, structure::structure_file &root,
                               bool *warned);

// Writes the output NAME ("-": standard output) through WRITE, never over the file that IN reads, and
// never so that a failure costs an older file; NOUN names the output, INPUT the file that IN reads, in
// the refusals. False, after saying why, when it is not written. A WRITE that fails after saying why
// itself sets errno to ECANCELED.
bool write_output(const char *name, FILE *in, const char *noun, const reader::output_writer &write,
                  const char *input = "structure file");

// The form OPTION over its COUNT names, STRUCTURE [OUTPUT]: reads the structure file and writes its
// OUTPUT (the word that its usage shows) through WRITE. Gives back the exit status.
int run_output_form(
    const char *option, const char *output, int count, char **names,
    const std::function<bool(const structure::structure_file &, const char *, FILE *)> &write);

// An open folder, closed when its owner ends.
struct folder_closer {
  void operator()(DIR *d) const { closedir(d); }
};
using folder_owner = std::unique_ptr<DIR, folder_closer>;

// True when PATH names a folder, or a link to one.
bool is_folder(const std::string &path);

} // namespace sigtable::forms

#endif
