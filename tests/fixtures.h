// What the end-to-end tests share: the boards and their tables, the dialogue's prompts as a pipe and as
// a terminal show them, and one runner for a run of the program in a fresh folder with one rule for
// what the folder holds afterwards.
#ifndef SIGTABLE_TESTS_FIXTURES_H
#define SIGTABLE_TESTS_FIXTURES_H

#include "chiplists.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// U1 with one pin, U2 without pins.
inline const std::string ONE_PIN_BOARD = "U1\n74LS00\nNAND gate\nQuad 2-input NAND gate\n"
                                         "1\n1A\nInput\nU4.11\nI7F3A\n"
                                         "$U2\n74LS161\nCounter\n4-bit binary counter\n$";
inline const std::string ONE_PIN_BOARD_TABLE = "System chip number:  U1\nChip name:           NAND gate\n\n"
                                               "Pin number          Signature\n 1                  7F3A\n\n"
                                               "System chip number:  U2\nChip name:           Counter\n\n"
                                               "Pin number          Signature\n\n";
// U1 with two pins, U2 without pins.
inline const std::string TWO_PIN_BOARD = "U1\n74LS00\nNAND gate\nQuad 2-input NAND gate\n"
                                         "1\n1A\nInput\nU4.11\nI7F3A\n"
                                         "3\n1Y\nOutput\nU2.1 U3.5\nO0C21\n"
                                         "$U2\n74LS161\nCounter\n4-bit binary counter\n$";
inline const std::string TWO_PIN_BOARD_TABLE = "System chip number:  U1\nChip name:           NAND gate\n\n"
                                               "Pin number          Signature\n"
                                               " 1                  7F3A\n 3                  0C21\n\n"
                                               "System chip number:  U2\nChip name:           Counter\n\n"
                                               "Pin number          Signature\n\n";
// A gate with two pins, a counter whose one pin has no signature, a decoder without pins.
inline const std::string THREE_CHIP_BOARD = "U1\n74LS00\nNAND gate\nQuad 2-input NAND gate\n"
                                            "1\n1A\nInput\nU4.11\nI7F3A\n"
                                            "3\n1Y\nOutput\nU2.1 U3.5\nO0C21\n"
                                            "$U2\n74LS161\nCounter\n4-bit binary counter\n"
                                            "14\nQA\nOutput\nU3.2\nO\n"
                                            "$U3\n74LS138\nDecoder\n3-to-8 line decoder\n$";
inline const std::string THREE_CHIP_BOARD_TABLE = "System chip number:  U1\n"
                                                  "Chip name:           NAND gate\n"
                                                  "\n"
                                                  "Pin number          Signature\n"
                                                  " 1                  7F3A\n"
                                                  " 3                  0C21\n"
                                                  "\n"
                                                  "System chip number:  U2\n"
                                                  "Chip name:           Counter\n"
                                                  "\n"
                                                  "Pin number          Signature\n"
                                                  "14                  \n"
                                                  "\n"
                                                  "System chip number:  U3\n"
                                                  "Chip name:           Decoder\n"
                                                  "\n"
                                                  "Pin number          Signature\n"
                                                  "\n";

// Enough chips that the table overflows a pipe and any stdio buffer, and that table.
std::string many_chips();
std::string many_chips_table();

// The pin that the last "Read next: " of --compare's OUT asks for, or empty when it asks for none.
std::string next_pin_to_read(const std::string &out);

// The dialogue's prompts as a pipe carries them.
inline const std::string ENTER = "Enter filename.\n";
inline const std::string ENTER_AGAIN = "Enter filename\n";
inline const std::string OPTION = "Enter option: y/n.\n";
inline const std::string INVALID = "\aInvalid option. Enter 'y' or 'n'.\n";
inline const std::string QUESTION = "Write the signature table to a file?\n";
// A whole run up to the table's name: both names asked for and the table accepted.
inline const std::string WHOLE_RUN = ENTER + QUESTION + OPTION + ENTER;

// TEXT as a terminal shows it: each line break its CR LF, as in a DOS file.
inline std::string on_terminal(const std::string &text) {
  return dos_text(text);
}

// A pin and a chip of a list built by hand, every field filled, so that a writer that shows a field it
// should not is seen.
struct pin_fields {
  std::string number = "1";
  std::string name = "1A";
  std::string function = "Input";
  std::string connections = "U2.3";
  int mode = 'I';
  std::string signature = "7F3A";
};

struct chip_fields {
  std::string system_number = "U1";
  std::string maker_number = "SN74LS00N";
  std::string name = "Quad NAND gate";
  std::string function = "Gates the clock";
  std::vector<pin_fields> pins;
};

// The name of a table's case, as the tests' names show it.
template <typename T> std::string case_name(const testing::TestParamInfo<T> &info) {
  return info.param.name;
}

// CHIPS as a list in their order, released with it.
hand_list build_list(const std::vector<chip_fields> &chips);

// One run of the built program, and what it must leave.
struct run_case {
  std::map<std::string, std::string> files; // regular files in the folder before the run
  std::vector<std::string> args;            // after the program's name; none: the dialogue
  std::string input;                        // piped to standard input
  std::string out;
  std::string err;
  int status = 0;
  std::map<std::string, std::string> after = {}; // files that appear or change
  std::string setup = "";                        // run by /bin/sh in the folder before the run
  std::string shell_prefix = "";                 // run by /bin/sh before exec, as run_binary runs it
};

// Makes C.files and C.setup in DIR, runs C there and checks its output, status and the folder:
// afterwards it holds exactly what it held before the run and the names of C.after, every regular file
// with its bytes from before except those that C.after gives. So no temporary file is ever left.
void check_run(const temporary_folder &dir, const run_case &c);

#endif
