// The files of --simulate, and of the set-up that the sheet and the searches tell: the folders of part
// models, the set-up file beside the structure file, and the ROM images it names. What they hold is
// read by simulate/.
#ifndef SIGTABLE_SIMULATEIO_H
#define SIGTABLE_SIMULATEIO_H

#include "board/board.h"
#include "simulate/layout.h"
#include "simulate/models.h"
#include "simulate/setup.h"

#include <string>
#include <vector>

namespace sigtable::forms {

// The folder of the models installed with the program: beside it in a build, else under its prefix's
// share/sigtable/models; empty when there is none.
std::string builtin_models_folder();

// Reads every .models file of the built-in folder, then of EXTRA (when not null), whose models shadow
// those before them, into LIBRARY; false after saying why.
bool load_models(simulate::model_library &library, const char *extra);

// True when FOLDER, given with --models, is a folder that can be read; false after saying why.
bool is_models_folder(const char *folder);

// The set-up file that goes with the structure file NAME: its extension replaced by .setup.
std::string setup_name_for(const char *name);

// The text of the set-up file NAME into *TEXT; false after saying why.
bool read_setup_file(const std::string &name, std::string *text);

// The set-up file NAME read over LAYOUT into *OUT; false after saying why, with the file and line.
bool load_setup(const std::string &name, const simulate::simulation_layout &layout, simulate::setup *out);

// The images of S's ROMs, each file named relative to the folder of the set-up file SETUP_NAME, in order;
// false after saying why.
bool load_images(const std::string &setup_name, const simulate::setup &s,
                 std::vector<std::vector<unsigned char>> *images);

// Gives the set-up file that --setup names, for setup_line and the sheet; null for none.
void give_setup_file(const char *name);

// The set-up file that goes with the structure file NAME for the sheet and the searches: the one given
// with --setup, else NAME's .setup when it exists; empty for none.
std::string setup_file_for(const char *name);

// The set-up line that --probe and --compare begin with, for the structure file NAME, or for the set-up
// file that --setup gave: `Set-up: clock CLK falling, ...`; empty when there is no set-up file, and when it
// cannot be read (after saying why on standard error). B's nets are those it names.
std::string setup_line(const board::board_record &b, const char *name);

// Writes setup_line's line on standard output when there is one.
void tell_setup(const board::board_record &b, const char *name);

// The set-up of the structure file NAME, read into ROOT, in words for the sheet: the leads and what is
// held; empty when there is none.
std::string setup_words(const structure::structure_file &root, const char *name);

} // namespace sigtable::forms

#endif
