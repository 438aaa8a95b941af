// The structure file reader on small files: the layout, DOS text, over-long lines, files cut short,
// read errors, and two long files on a small stack.
#include "chiplists.h"
#include "dialogue/dialogue.h"
#include "dialogue/sigtable.h"
#include "fixtures.h"
#include "reader/fileowner.h"
#include "reader/hugepages.h"
#include "runbinary.h"
#include "structure/chipfile.h"
#include "structure/structureowner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::dialogue;

namespace {

// The records as text, one line per chip and per pin, so a mismatch shows as a readable diff.
std::string chip_lines(const std::string &system_number, const std::string &maker_number,
                       const std::string &name, const std::string &function) {
  // The bars keep empty fields visible: a chip with four empty lines shows as "chip |||", so a
  // value that slipped into the neighbouring field makes a different text.
  return "chip " + system_number + "|" + maker_number + "|" + name + "|" + function + "\n";
}

// The mode goes in as a number, because it may be a byte with no printable form: 'I' shows as 73,
// a bare line break as 10, byte FF as 255 and a pin cut off before its mode as 0.
std::string pin_lines(const std::string &number, const std::string &name, const std::string &function,
                      const std::string &connections, int mode, const std::string &signature) {
  return "  pin " + number + "|" + name + "|" + function + "|" + connections + "|" + std::to_string(mode) +
         "|" + signature + "\n";
}

// The text of a field of LIST, which never passes what it keeps.
template <std::size_t N> std::string field_string(const structure_file &list, field<N> f) {
  // The length is tested against the capacity N before the text is fetched, so a field with a bad
  // length turns up as "<too long>" in the comparison instead of being read past its end.
  return f.length > N ? "<too long>" : std::string(field_text(list, f));
}

// Walks the chips in list order and, for each, its pins from pins_begin to pins_end, so the text
// also pins down the order and which chip a pin belongs to.
std::string records(const structure_file &list) {
  // Generic, because fields of different capacities are different types; each call picks the
  // matching field_string.
  auto text = [&list](auto f) { return field_string(list, f); };
  std::string s;
  for (const chip &c : list.chips) {
    const chip *p = &c;
    s += chip_lines(text(p->system_number), text(p->maker_number), text(p->name), text(p->function));
    for (const pin *q = pins_begin(list, c); q != pins_end(list, c); ++q) {
      s += pin_lines(text(q->number), text(q->name), text(q->function), text(q->connections), q->mode,
                     text(q->signature));
    }
  }
  return s;
}

// The expected notice is spelled out in full here, so a change of wording in the dialogue fails
// the tests. Lines count from 1, and KEPT is the capacity of the field, which for the last line of
// a pin covers the mode byte and the signature together.
std::string cut_line(long line, int kept) {
  return "Line " + std::to_string(line) + " of the structure file is too long; only its first " +
         std::to_string(kept) + " characters were kept.\n";
}

// Stands for the cut lines beyond the first ten. The wording is the same for a count of one:
// eleven long lines end with "1 more lines".
std::string more_cut(long more) {
  return std::to_string(more) + " more lines of the structure file were too long.\n";
}

// Expected whenever the contents stop before the "$" that closes a chip, even if the last pin
// itself is complete.
const std::string ENDS_INSIDE =
    "The structure file ends inside an entry; the last chip was kept as far as it was read.\n";

// What one read gave, gathered so that reads from different sources can be compared field by
// field.
struct readout {
  chip_list list;
  read_fault fault = READ_OK;
  std::string notices;
  // Starts at -1 because 0 is a real answer: no text worth a notice follows an end-of-file mark.
  long mark_line = -1;
};

// The notices in the dialogue's words, which show what the reader reported and in which order.
std::string notice_text(const read_notes &notes) {
  // Goes through tell_notes, so the tests compare the text a user would see, including the order
  // of the notices.
  return written_bytes([&](FILE *fp) { tell_notes(notes, fp); });
}

// The common path for files, pipes and failing streams. It reads FP from where it stands, leaves
// closing it to the caller, and checks that the reader printed nothing to stdout.
readout read_stream(FILE *fp) {
  readout r;
  // Preset to a failure, so a test that expects READ_OK passes only if the reader stores that
  // result itself.
  r.fault = READ_NO_MEMORY;
  read_notes notes;
  // Sets how many cut lines are noted one by one; the cases below expect ten, with the rest given
  // as a count.
  notes.cut_limit = NOTICES_SHOWN;
  testing::internal::CaptureStdout();
  read_structure(r.list, fp, &r.fault, &notes);
  // Text still waiting in the stdout buffer has to reach the capture before the capture is read.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the reader writes nothing itself";
  r.notices = notice_text(notes);
  r.mark_line = notes.mark_line;
  return r;
}

// Takes the bytes with their count, so zero bytes in the middle of the input reach the file as
// well.
readout readbytes(const std::string &bytes) {
  file_owner in(std::tmpfile());
  if (in.fp == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  std::fwrite(bytes.data(), 1, bytes.size(), in.fp);
  // The stream was just written: it has to go back to the start, and a switch from writing to
  // reading needs a repositioning call in between.
  std::rewind(in.fp);
  return read_stream(in.fp);
}

// The BYTES read from a file, and read from memory as a form that keeps them whole reads them, which
// must give the same.
readout read_both(const std::string &bytes) {
  // The file read is the reference and the one returned; the read from memory is compared with it
  // here, so callers check their expectations only once.
  readout r = readbytes(bytes);
  // Preset to a failure for the same reason as in read_stream: the reader has to report success
  // itself.
  read_fault fault = READ_NO_MEMORY;
  read_notes notes;
  notes.cut_limit = NOTICES_SHOWN;
  chip_list kept;
  read_structure_bytes(kept, bytes.data(), bytes.size(), &fault, &notes);
  EXPECT_EQ(fault, r.fault) << "read from memory";
  EXPECT_EQ(records(kept), records(r.list)) << "read from memory";
  EXPECT_EQ(notice_text(notes), r.notices) << "read from memory";
  EXPECT_EQ(notes.mark_line, r.mark_line) << "read from memory";
  return r;
}

// One input with the text expected from records() and from notice_text(). The input is written
// with plain LF ends unless the case is about carriage returns.
struct read_case {
  std::string name;
  std::string input;
  std::string records;
  std::string notices;
};

// GoogleTest finds this overload by the argument's type and prints the name in its messages,
// rather than the contents of an input that may be very long.
void PrintTo(const read_case &read_test, std::ostream *os) {
  *os << read_test.name;
}

// Every case is also read as its CR LF twin, which must give the same records and notices.
class Reads : public testing::TestWithParam<read_case> {};

// Each case is read four times: from a file and from memory, with its own line ends and as the CR
// LF twin. The same notices are expected of both twins because a CR neither starts a line nor
// counts as a character, so line numbers and cuts stay the same.
TEST_P(Reads, RecordsAndNotices) {
  const read_case &read_test = GetParam();
  readout lf = read_both(read_test.input);
  EXPECT_EQ(lf.fault, READ_OK);
  EXPECT_EQ(records(lf.list), read_test.records);
  EXPECT_EQ(lf.notices, read_test.notices);

  readout dos = read_both(dos_text(read_test.input));
  EXPECT_EQ(dos.fault, READ_OK);
  EXPECT_EQ(records(dos.list), read_test.records) << "CR LF twin";
  EXPECT_EQ(dos.notices, read_test.notices) << "CR LF twin";
}

const std::string U1 = "U1\nSN74LS00N\nNAND gate\nQuad 2-input NAND\n";
const std::string U1_RECORD = chip_lines("U1", "SN74LS00N", "NAND gate", "Quad 2-input NAND");
// Five lines per pin. Mode and signature share the last one: "I7F3A" is mode 'I' and signature
// "7F3A".
const std::string PIN1 = "1\n1A\nInput\nJ1.1\nI7F3A\n";
const std::string PIN1_RECORD = pin_lines("1", "1A", "Input", "J1.1", 'I', "7F3A");
// The comma and blank in the connections belong to the text of the field; the list is kept as one
// string.
const std::string PIN3 = "3\n1Y\nOutput\nU2.14, U3.1\nOA6F1\n";
const std::string PIN3_RECORD = pin_lines("3", "1Y", "Output", "U2.14, U3.1", 'O', "A6F1");

// Well-formed files, none of which gives a notice. A "$" where a pin number would start ends the
// chip, and the rest of that line is the next chip's system number: "$U2" starts U2, "$$2" starts
// "$2", and "$ U2" keeps its blank. Only blanks and line breaks after a "$" mean that no chip
// follows.
std::vector<read_case> format_cases() {
  // An empty mode line makes the line break itself the mode, 10, with an empty signature, and the
  // next pin starts on the following line. In the mode position "$" is an ordinary byte, and FF is
  // kept as 255, not as -1. The FF literal is split in two because a hex escape would otherwise
  // swallow the digits of "7F3A". The full-capacity case fills every field exactly, 4, 14, 34 and
  // 99 characters for the chip, so one character less of room would show.
  return {
      {"EmptyFile", "", "", ""},
      {"TwoChipsWithPinsInFileOrder",
       U1 + PIN1 + PIN3 +
           "$U2\nSN74LS93N\nCounter\nDivide by 16\n14\nCKA\nClock\nU1.3\nIA6F1\n12\nQA\nOut\nU2.1\nOH3C7\n$",
       U1_RECORD + PIN1_RECORD + PIN3_RECORD + chip_lines("U2", "SN74LS93N", "Counter", "Divide by 16") +
           pin_lines("14", "CKA", "Clock", "U1.3", 'I', "A6F1") +
           pin_lines("12", "QA", "Out", "U2.1", 'O', "H3C7"),
       ""},
      {"ChipWithoutPinsBetweenOthers", U1 + PIN1 + "$U2\nM\nSpare\nF\n$U3\nM3\nN3\nF3\n" + PIN3 + "$",
       U1_RECORD + PIN1_RECORD + chip_lines("U2", "M", "Spare", "F") + chip_lines("U3", "M3", "N3", "F3") +
           PIN3_RECORD,
       ""},
      {"OnlyChipWithoutPins", "U9\nM\nN\nF\n$", chip_lines("U9", "M", "N", "F"), ""},
      {"SystemNumberMayBeginWithDollar", "$1\nM\nN\nF\n" + PIN1 + "$$2\nM\nN\nF\n$",
       chip_lines("$1", "M", "N", "F") + PIN1_RECORD + chip_lines("$2", "M", "N", "F"), ""},
      {"EmptyFieldLines", "\n\n\n\n\n\n\n\nI\n$",
       chip_lines("", "", "", "") + pin_lines("", "", "", "", 'I', ""), ""},
      {"BareModeGivesEmptySignature", U1 + "4\nNC\nNot connected\nnone\nN\n" + PIN3 + "$",
       U1_RECORD + pin_lines("4", "NC", "Not connected", "none", 'N', "") + PIN3_RECORD, ""},
      {"ModeByteFF",
       U1 + "1\n1A\nIn\nJ1\n\xFF"
            "7F3A\n$",
       U1_RECORD + pin_lines("1", "1A", "In", "J1", 255, "7F3A"), ""},
      {"ModeByteIsNotEndOfPins", U1 + "1\n1A\nIn\nJ1\n$7F3A\n$",
       U1_RECORD + pin_lines("1", "1A", "In", "J1", '$', "7F3A"), ""},
      {"EmptyModeLineGivesTenAndNextPinOnNextLine", U1 + "1\n1A\nIn\nJ1\n\n" + PIN3 + "$",
       U1_RECORD + pin_lines("1", "1A", "In", "J1", 10, "") + PIN3_RECORD, ""},
      {"FieldsFullToCapacityAreNotCut",
       "U100\n" + std::string(14, 'm') + "\n" + std::string(34, 'n') + "\n" + std::string(99, 'f') +
           "\n1234\n" + std::string(34, 'a') + "\n" + std::string(29, 'b') + "\n" + std::string(199, 'c') +
           "\nIABCDEFG\n$",
       chip_lines("U100", std::string(14, 'm'), std::string(34, 'n'), std::string(99, 'f')) +
           pin_lines("1234", std::string(34, 'a'), std::string(29, 'b'), std::string(199, 'c'), 'I',
                     "ABCDEFG"),
       ""},
      {"BlanksStartingTheNextChipAreKept", U1 + PIN1 + "$ U2\nM\nN\nF\n$\tU3\nM\nN\nF\n$",
       U1_RECORD + PIN1_RECORD + chip_lines(" U2", "M", "N", "F") + chip_lines("\tU3", "M", "N", "F"), ""},
      {"FinalLineBreakIgnored", U1 + PIN1 + "$\n", U1_RECORD + PIN1_RECORD, ""},
      {"BlankTailIgnored", U1 + PIN1 + "$\n \t\n\n  ", U1_RECORD + PIN1_RECORD, ""},
      {"LineBreakOnlyFile", "\n", "", ""},
      {"WhitespaceOnlyFile", " \t\n\n \n", "", ""},
  };
}

// GoogleTest needs the names made by case_name to be unique within the suite and built from
// letters, digits and underscores, so new cases must be named accordingly.
INSTANTIATE_TEST_SUITE_P(Format, Reads, testing::ValuesIn(format_cases()), case_name<read_case>);

// Distinct characters, so that a cut in the wrong place shows.
std::string pattern(std::size_t n) {
  // 62 characters, so a pattern repeats from its 63rd character on. Cut to 34 it ends in '7'; one
  // character more would end in '8'.
  static const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    // The 1 taken off leaves out the terminating zero of the array.
    s += ALPHABET[i % (sizeof ALPHABET - 1)];
  }
  return s;
}

// The notice of text after the end-of-file mark on LINE, told after every other.
std::string mark_told(long line) {
  // LINE is where the mark stands, not where the text after it begins.
  return "The structure file ends at its end-of-file mark (Ctrl-Z) on line " + std::to_string(line) +
         "; what follows it was not read.\n";
}

// A CR is dropped wherever it stands, before a field is measured: "12\r34" is the four characters
// "1234" and fills the pin number without a cut. Ctrl-Z ends the contents like the end of the
// file, so a mark inside an entry gives two notices, the unfinished entry first and the mark last.
std::vector<read_case> dos_cases() {
  return {
      {"CrAnywhereIsDropped", "U\r1\nSN\r\r74\nNAND\r gate\n\rQuad\n1\r\n1A\nIn\nJ1.1\r\n\rI7F\r3A\r\n$\r",
       chip_lines("U1", "SN74", "NAND gate", "Quad") + pin_lines("1", "1A", "In", "J1.1", 'I', "7F3A"), ""},
      {"CrDoesNotCountTowardTheField", "U1\r\nM\nN\nF\n12\r34\r\n1A\nIn\nJ1\nIABC\r\rDEFG\r\n$",
       chip_lines("U1", "M", "N", "F") + pin_lines("1234", "1A", "In", "J1", 'I', "ABCDEFG"), ""},
      {"LoneCrLineIsEmpty", "U1\n\r\nN\nF\n$", chip_lines("U1", "", "N", "F"), ""},
      {"MixedLineEnds", "U1\r\nM\nN\r\nF\n1\n1A\r\nIn\nJ1\r\nI7F3A\n$U2\nM2\r\nN2\nF2\r\n$",
       chip_lines("U1", "M", "N", "F") + pin_lines("1", "1A", "In", "J1", 'I', "7F3A") +
           chip_lines("U2", "M2", "N2", "F2"),
       ""},
      // Lines that run over several blocks of the scan, with a CR in an earlier block than their end.
      {"CrFarFromTheLineEnd",
       "U1\nM\nN\nF\n1\n1A\nIn\nU2\r.14 U3.1 U4.5 U5.6 U6.7 U7.8 U8.9\nIABC\n$" + pattern(12) + "\r" +
           pattern(40) + "\n",
       chip_lines("U1", "M", "N", "F") +
           pin_lines("1", "1A", "In", "U2.14 U3.1 U4.5 U5.6 U6.7 U7.8 U8.9", 'I', "ABC") +
           chip_lines(pattern(4), "", "", ""),
       cut_line(10, 4) + ENDS_INSIDE},
      {"CtrlZAfterTheLastDollar", U1 + PIN1 + "$\x1A", U1_RECORD + PIN1_RECORD, ""},
      {"CtrlZEndsTheContents", U1 + PIN1 + "$\x1AU2\nM\nN\nF\n$", U1_RECORD + PIN1_RECORD, mark_told(10)},
      {"CtrlZAfterBlankTail", U1 + PIN1 + "$\r\n\x1A\r\n", U1_RECORD + PIN1_RECORD, ""},
      {"CtrlZInChipLines", "U1\nM\nNA\x1AND\nF\n$", chip_lines("U1", "M", "NA", ""),
       ENDS_INSIDE + mark_told(3)},
      {"CtrlZInPinList", U1 + PIN1 + "3\n1Y\x1A\nOut\nU2\nO0000\n$",
       U1_RECORD + PIN1_RECORD + pin_lines("3", "1Y", "", "", 0, ""), ENDS_INSIDE + mark_told(11)},
      {"CtrlZOnly",
       "\x1A"
       "U1\nM\nN\nF\n$",
       "", mark_told(1)},
  };
}

INSTANTIATE_TEST_SUITE_P(Dos, Reads, testing::ValuesIn(dos_cases()), case_name<read_case>);

// Makes each of the nine lines too long in turn, by 1 and by 300 characters, and expects only that
// field to be cut. The remainder of a long line must be skipped up to its line break, or every
// later field would move by one.
std::vector<read_case> long_line_cases() {
  // Nine lines of one chip with one pin, a second pin and a second chip, so a shift would show.
  const char *names[] = {"SystemNumber", "MakersNumber", "ChipName",    "ChipFunction",    "PinNumber",
                         "PinName",      "PinFunction",  "Connections", "ModeAndSignature"};
  // Characters kept of each line, in the order of the names above. The last is 8: the mode byte
  // and seven characters of signature.
  const int kept[] = {4, 14, 34, 99, 4, 34, 29, 199, 8};
  const std::vector<std::string> plain = {"U1", "SN74LS00N", "NAND gate", "Quad", "1",
                                          "1A", "In",        "J1.1",      "I7F3A"};
  // Follows the changed entry in each case, so a reader that lost its place would also get these
  // records wrong.
  const std::string tail = PIN3 + "$U2\nM2\nN2\nF2\n$";
  const std::string tail_records = PIN3_RECORD + chip_lines("U2", "M2", "N2", "F2");
  std::vector<read_case> cases;
  for (int field = 0; field < 9; ++field) {
    for (std::size_t extra : {std::size_t{1}, std::size_t{300}}) {
      std::vector<std::string> lines = plain;
      std::vector<std::string> fields = plain;
      lines[field] = pattern(kept[field] + extra);
      fields[field] = pattern(kept[field]);
      std::string input;
      for (const std::string &l : lines) {
        input += l + "\n";
      }
      // As the reader keeps it: a byte, never negative.
      int mode = field == 8 ? static_cast<unsigned char>(fields[8][0]) : 'I';
      // With the last line too long, pattern(8) is "abcdefgh": mode 'a' and signature "bcdefgh".
      std::string signature = field == 8 ? fields[8].substr(1) : "7F3A";
      cases.push_back({std::string(names[field]) + (extra == 1 ? "OneTooLong" : "FarTooLong"), input + tail,
                       chip_lines(fields[0], fields[1], fields[2], fields[3]) +
                           pin_lines(fields[4], fields[5], fields[6], fields[7], mode, signature) +
                           tail_records,
                       cut_line(field + 1, kept[field])});
    }
  }
  // Many over-long pin names: ten notices, then one count of the rest.
  for (int count : {10, 11, 25}) {
    std::string input = U1;
    std::string records_text = U1_RECORD;
    std::string notices;
    for (int i = 0; i < count; ++i) {
      input += std::to_string(i) + "\n" + pattern(40) + "\nIn\nJ1\nI7F3A\n";
      records_text += pin_lines(std::to_string(i), pattern(34), "In", "J1", 'I', "7F3A");
      if (i < 10) {
        notices += cut_line(6 + 5 * i, 34);
      }
    }
    if (count > 10) {
      notices += more_cut(count - 10);
    }
    cases.push_back({std::to_string(count) + "LinesTooLong", input + "$", records_text, notices});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(LongLines, Reads, testing::ValuesIn(long_line_cases()), case_name<read_case>);

// Files that stop before the closing "$". What was read is kept, fields not reached are empty, and
// a mode not reached is 0. The read still counts as READ_OK; only the notice tells of the missing
// end.
std::vector<read_case> cut_short_cases() {
  std::string long_lines;
  std::string long_records;
  for (int i = 0; i < 12; ++i) {
    // 30 characters in a field that holds 29, so each of the twelve pins has one cut line.
    long_lines += "1\n1A\n" + pattern(30) + "\nJ1\nI7F3A\n";
    long_records += pin_lines("1", "1A", pattern(29), "J1", 'I', "7F3A");
  }
  std::string long_notices;
  for (int i = 0; i < 10; ++i) {
    long_notices += cut_line(7 + 5 * i, 29);
  }
  // A field that is exactly full when the file stops is not cut: "1234" gives only the notice of
  // the unfinished entry, while "12345" also gives the cut. An empty line starts a pin only if
  // something other than blanks follows, so U1 and one empty line has no pin. With twelve cut
  // lines the order is ten cuts, the unfinished entry, then the count of the other two.
  return {
      {"InsideTheChipLines", "U1\nSN74\nNA", chip_lines("U1", "SN74", "NA", ""), ENDS_INSIDE},
      {"AtAnEmptyChipLine", "U1\nM\nN\n", chip_lines("U1", "M", "N", ""), ENDS_INSIDE},
      {"AfterTheChipLines", U1, U1_RECORD, ENDS_INSIDE},
      {"InsideAPin", U1 + PIN1 + "3\n1Y\nOut",
       U1_RECORD + PIN1_RECORD + pin_lines("3", "1Y", "Out", "", 0, ""), ENDS_INSIDE},
      {"AfterConnectionsWithoutLineBreak", U1 + "1\n1A\nIn\nU4.11",
       U1_RECORD + pin_lines("1", "1A", "In", "U4.11", 0, ""), ENDS_INSIDE},
      {"AfterTheModeCharacter", U1 + "1\n1A\nIn\nJ1\nI",
       U1_RECORD + pin_lines("1", "1A", "In", "J1", 'I', ""), ENDS_INSIDE},
      {"InsideTheSignature", U1 + "1\n1A\nIn\nJ1\nI7F",
       U1_RECORD + pin_lines("1", "1A", "In", "J1", 'I', "7F"), ENDS_INSIDE},
      {"FullSignatureKeepsItsLastCharacter", U1 + "1\n1A\nIn\nJ1\nIABCDEFG",
       U1_RECORD + pin_lines("1", "1A", "In", "J1", 'I', "ABCDEFG"), ENDS_INSIDE},
      {"FullPinNumberKeepsItsLastCharacter", U1 + "1234", U1_RECORD + pin_lines("1234", "", "", "", 0, ""),
       ENDS_INSIDE},
      {"MissingDollarAfterTheLastPin", U1 + PIN1 + PIN3, U1_RECORD + PIN1_RECORD + PIN3_RECORD, ENDS_INSIDE},
      {"MissingDollarBeforeABlankTail", U1 + PIN1 + "\n \t\n", U1_RECORD + PIN1_RECORD, ENDS_INSIDE},
      {"MissingDollarInAChipWithoutPins", U1 + "\n", U1_RECORD, ENDS_INSIDE},
      {"PinWithAnEmptyNumberBeforeTheEnd", U1 + "\n1A\nIn\nJ1\nI7F3A\n\n",
       U1_RECORD + pin_lines("", "1A", "In", "J1", 'I', "7F3A"), ENDS_INSIDE},
      {"SecondChipCutShort", U1 + PIN1 + "$U2\nM2", U1_RECORD + PIN1_RECORD + chip_lines("U2", "M2", "", ""),
       ENDS_INSIDE},
      {"OverLongLineCutByTheEnd", U1 + "12345", U1_RECORD + pin_lines("1234", "", "", "", 0, ""),
       cut_line(5, 4) + ENDS_INSIDE},
      {"ManyLongLinesThenCutShort", U1 + long_lines, U1_RECORD + long_records,
       long_notices + ENDS_INSIDE + more_cut(2)},
  };
}

INSTANTIATE_TEST_SUITE_P(CutShort, Reads, testing::ValuesIn(cut_short_cases()), case_name<read_case>);

// Text after the end-of-file mark, as when two DOS files are joined: the contents still end at the mark,
// and the line that holds it is noted when anything but filler follows it.
struct mark_case {
  std::string name;
  std::string input;
  // Line of the mark, counted from 1, or 0 when there is no mark or only filler after it.
  long mark_line;
};

void PrintTo(const mark_case &mc, std::ostream *os) {
  *os << mc.name;
}

class MarkTail : public testing::TestWithParam<mark_case> {};

// Compares the whole input with the same input cut off just before its first mark: records must
// match, and the notices may differ only by the one about the mark, which comes last.
TEST_P(MarkTail, ContentsEndAtTheMarkAndTheTailIsNoted) {
  const mark_case &mc = GetParam();
  readout r = read_both(mc.input);
  // Without a mark find() gives npos and substr() takes the whole input, so that case needs no
  // branch of its own.
  readout up_to_mark = readbytes(mc.input.substr(0, mc.input.find('\x1A')));
  EXPECT_EQ(r.fault, READ_OK);
  EXPECT_EQ(r.mark_line, mc.mark_line);
  EXPECT_EQ(records(r.list), records(up_to_mark.list));
  EXPECT_EQ(r.notices, up_to_mark.notices + (mc.mark_line == 0 ? "" : mark_told(mc.mark_line)));
  // This input holds no mark, so a line reported here would be one the reader made up.
  EXPECT_EQ(up_to_mark.mark_line, 0);
}

const std::string U2 = "U2\nSN74LS93N\nCounter\nDivide by 16\n";

// Covers the mark at the end, before filler, before text and inside entries. The runs of 200000
// filler bytes and 100000 line breaks check that the search for text after the mark, and the line
// count before it, carry on over long stretches.
std::vector<mark_case> mark_cases() {
  const std::string first = dos_text(U1 + PIN1 + "$");
  // Further marks, a zero byte, blanks and line breaks all count as filler. The zero is added as a
  // counted string, because a plain literal would end at it.
  const std::string filler = std::string("\x1A\x1A", 2) + std::string(1, '\0') + " \t\r\n\r\n";
  return {
      {"NoMark", U1 + PIN1 + "$", 0},
      {"MarkAtTheEnd", first + "\x1A", 0},
      {"OnlyFillerAfterTheMark", first + "\x1A" + filler, 0},
      {"FillerPastAChunk", first + "\x1A" + std::string(200000, '\0'), 0},
      {"TwoDosFilesJoined", first + "\x1A" + dos_text(U2 + "$") + "\x1A", 10},
      {"TextAfterFillerPastAChunk", first + "\x1A" + std::string(200000, ' ') + "x", 10},
      {"MarkAfterBlankLines", first + "\r\n\r\n\x1A" + "x", 12},
      {"MarkInsideAChipLine", "U1\nM\nNA\x1AND\nF\n$", 3},
      {"MarkInsideAPin", U1 + PIN1 + "3\n1Y\x1A\nOut\nU2\nO0000\n$", 11},
      {"MarkAfterAnOverLongLine", U1 + pattern(300) + "\n" + "\x1A" + "$", 6},
      {"MarkFirst", "\x1A" + U1 + "$", 1},
      {"MarkPastAChunk", U1 + std::string(100000, '\n') + "\x1A" + "U2", 100005},
  };
}

INSTANTIATE_TEST_SUITE_P(Reader, MarkTail, testing::ValuesIn(mark_cases()),
                         [](const testing::TestParamInfo<mark_case> &p) { return p.param.name; });

// A stream that cannot seek: nothing may depend on stepping back in the file.
TEST(Reader, ReadsFromAPipe) {
  // Includes the places where a look ahead is tempting: a "$" followed by a blank that belongs to
  // the next chip number, and a "$" followed by nothing but a line break.
  const std::string input = dos_text(U1 + PIN1 + PIN3 + "$U2\nM\nN\nF\n$ U3\nM\nN\nF\n$\n");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Written in one go before anyone reads, which works because the input is far smaller than a
  // pipe's buffer. A long input would block here, as the same thread does the reading afterwards.
  ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // The reader sees the end of the file only once the writing end is closed; left open, the read
  // would wait forever.
  close(fds[1]);
  file_owner in(fdopen(fds[0], "r"));
  ASSERT_NE(in.fp, nullptr);
  readout r = read_stream(in.fp);
  EXPECT_EQ(r.fault, READ_OK);
  EXPECT_EQ(records(r.list), U1_RECORD + PIN1_RECORD + PIN3_RECORD + chip_lines("U2", "M", "N", "F") +
                                 chip_lines(" U3", "M", "N", "F"));
  EXPECT_EQ(r.notices, "");
}

// A folder opens as a stream for reading, and every read from it fails with EISDIR.
TEST(Reader, ReadErrorOnADirectory) {
  temporary_folder temporary;
  const std::string &dir = temporary.path;
  file_owner in(std::fopen(dir.c_str(), "r"));
  ASSERT_NE(in.fp, nullptr) << "this system does not open a directory as a stream";
  readout r = read_stream(in.fp);
  EXPECT_EQ(r.fault, READ_ERROR);
  // A failed read must leave neither chips nor text in the list, so a caller cannot take a partial
  // list for a whole one.
  EXPECT_TRUE(r.list.chips.empty() && r.list.bytes.empty());
  EXPECT_EQ(r.notices, "");
}

// A stream that gives some of a file and then fails, as a removed disk would.
struct failing_source {
  // POSITION counts the bytes already handed out, and the failure comes when it reaches the size
  // of BYTES.
  std::string bytes;
  std::size_t position = 0;
};

// The read function of a cookie stream. It may give fewer bytes than asked for, so the reader
// first gets the real contents and meets the error on a later call.
ssize_t failing_read(void *cookie, char *buffer, std::size_t size) {
  auto *source = static_cast<failing_source *>(cookie);
  // Returns -1 with errno set, where 0 would mean an ordinary end of the file and the test would
  // see a file cut short instead.
  if (source->position == source->bytes.size()) {
    errno = EIO;
    return -1;
  }
  std::size_t n = std::min(size, source->bytes.size() - source->position);
  std::copy_n(source->bytes.data() + source->position, n, buffer);
  source->position += n;
  return static_cast<ssize_t>(n);
}

TEST(Reader, ReadErrorAfterPartOfTheFileGivesNoList) {
  // Stops after a complete pin but before the "$". Taken for a normal end, this would give two
  // chips and the notice of an unfinished entry, so the checks below tell the two outcomes apart.
  // Declared before the stream, SOURCE also outlives it.
  failing_source source{U1 + PIN1 + "$U2\nM2\nN2\nF2\n" + PIN3, 0};
  // Zeroed, so the write, seek and close functions are null; only reading is provided.
  cookie_io_functions_t io{};
  io.read = failing_read;
  file_owner in(fopencookie(&source, "r", io));
  ASSERT_NE(in.fp, nullptr);
  readout r = read_stream(in.fp);
  EXPECT_EQ(r.fault, READ_ERROR);
  EXPECT_TRUE(r.list.chips.empty() && r.list.bytes.empty());
  EXPECT_EQ(r.notices, "") << "no half-read chip is reported as kept";
}

// Each mapping of the reader's room refused in turn, from the first on, until the read comes through:
// every refusal gives READ_NO_MEMORY, no list and all room given back, and the read that is not refused
// gives the whole list.
TEST(Reader, EveryRefusedBlockGivesNoListAndKeepsNothing) {
  std::string input = U1;
  std::string want = U1_RECORD;
  for (int i = 0; i < 40000; ++i) { // some 1 MB of bytes, and the records' room
    input += PIN1;
    want += PIN1_RECORD;
  }
  input += "$U2\nM\nN\nF\n$";
  want += chip_lines("U2", "M", "N", "F");
  // Taken after both long strings are built, so that only the reader's own mappings can change the
  // figure.
  const std::size_t before = mapped_bytes();
  long refused = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("mappings refused from the " + std::to_string(n) + "th on");
    fail_mapping(n, true);
    readout r = readbytes(input);
    // Asked before the refusals are switched off in the next line, so the answer belongs to this
    // read.
    const bool failed = mapping_failed();
    fail_mapping(0, false);
    if (!failed) {
      EXPECT_EQ(r.fault, READ_OK);
      // A plain truth check, since EXPECT_EQ would print both texts, each of tens of thousands of
      // lines.
      EXPECT_TRUE(records(r.list) == want) << "the list read whole differs";
      break;
    }
    ++refused;
    EXPECT_EQ(r.fault, READ_NO_MEMORY);
    EXPECT_TRUE(r.list.chips.empty() && r.list.bytes.empty());
    // R is still alive here, so the room must have been given back by the failed read itself, not
    // by the destruction of the list.
    EXPECT_EQ(mapped_bytes(), before) << "blocks of a refused read were kept";
    // Ends the loop if a refusal is reported for every N, which would otherwise run without end.
    ASSERT_LT(n, 100) << "the read never came through";
  }
  // If the first read had already come through, none of the checks on a refusal would have run.
  EXPECT_GE(refused, 1) << "no mapping was refused";
}

// No more room than the machine has memory for: past its cap the reader gives up as out of memory.
TEST(Reader, RecordsPastTheMemoryCapGiveNoList) {
  std::string input = U1;
  for (int i = 0; i < 200000; ++i) {
    input += PIN1;
  }
  const std::size_t before = mapped_bytes();
  set_map_limit(before + (std::size_t{4} << 20));
  readout r = readbytes(input + "$");
  // Reset before the checks, so the cap does not stay in force for the tests that follow.
  set_map_limit(0);
  EXPECT_EQ(r.fault, READ_NO_MEMORY);
  EXPECT_TRUE(r.list.chips.empty() && r.list.bytes.empty());
  EXPECT_EQ(mapped_bytes(), before);
}

// The two long files: read, written and released on a thread with a 256 KB stack, where one level of
// recursion per chip or pin would overflow long before the end.
constexpr std::size_t SMALL_STACK = std::size_t{256} * 1024;

// Carries the paths and the check to the thread and the results back. The results start at failing
// values, so a thread that stops early or does not start cannot look like a success. The caller
// reads them only after the join.
struct long_job {
  std::string structure;
  std::string table;
  std::string (*check)(const structure_file &); // empty when the records are right, else the first fault
  read_fault fault = READ_NO_MEMORY;
  bool notices = true;
  bool is_list_empty = true;
  std::string checked;
  bool written = false;
};

// Runs on the small stack and only records what happened; the expectations are checked by the
// caller after the thread has ended.
void *run_long_job(void *argument) {
  auto *job = static_cast<long_job *>(argument);
  // Local to this function, so the list is also released on the small stack and not later by the
  // main thread.
  structure_owner held;
  held.in = file_owner(std::fopen(job->structure.c_str(), "r"));
  if (held.in.fp == nullptr) {
    job->checked = "cannot open " + job->structure;
    return nullptr;
  }
  read_notes notes;
  read_structure(held.root, held.in.fp, &job->fault, &notes);
  job->notices = notes.lines_cut > 0 || notes.ends_inside;
  job->is_list_empty = held.root.chips.empty();
  // Run on the loaded list before the table is written, so a wrong record is told apart from a
  // wrong table.
  job->checked = job->check(held.root);
  file_owner out(std::fopen(job->table.c_str(), "w"));
  if (out.fp != nullptr) {
    job->written = write_signature_table(held.root, out.fp);
    // close_output stands first so that the file is closed even when the writing failed; an error
    // that shows only on closing also counts as not written.
    job->written = close_output(out) == 0 && job->written;
  }
  return nullptr;
}

// A failed ASSERT leaves only this function. The caller goes on with its checks and meets the
// failing start values of the job.
void run_on_small_stack(long_job &job) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, SMALL_STACK), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, run_long_job, &job), 0);
  // JOB lives on the caller's stack, so the thread must have ended before this function returns
  // and the results are read.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
}

// Pads the number on the left to two characters and adds 18 blanks, which puts the signature in
// column 20 under its heading. "7" becomes " 7"; a number such as "1234" is not shortened and
// moves its signature two columns to the right.
std::string row(const std::string &number, const std::string &signature) {
  return (number.size() < 2 ? std::string(2 - number.size(), ' ') : std::string()) + number +
         std::string(18, ' ') + signature + "\n";
}

// WIDTH is a minimum, filled with zeros: hex(10, 7) is "000000A".
std::string hex(unsigned long n, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*lX", width, n);
  return buffer;
}

// Where two long texts first differ, instead of printing both.
std::string first_difference(const std::string &got, const std::string &want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) {
    ++i;
  }
  if (i == got.size() && i == want.size()) {
    return "";
  }
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(i) + ": got \"" + got.substr(i, 40) + "\", want \"" +
         want.substr(i, 40) + "\"";
}

constexpr unsigned long MANY_PINS = 1000000;
constexpr unsigned long MANY_CHIPS = 200000;

// Pin I of the chip of many pins.
std::string many_pin_number(unsigned long i) {
  return std::to_string(i % 10000);
}
std::string many_pin_name(unsigned long i) {
  return "P" + std::to_string(i % 1000);
}
std::string many_pin_connections(unsigned long i) {
  return "C" + std::to_string(i);
}
int many_pin_mode(unsigned long i) {
  // Runs through 'A' to 'Z' and starts again: pin 27 has mode 'B'.
  return 'A' + static_cast<int>(i % 26);
}
std::string many_pin_signature(unsigned long i) {
  // Seven digits fill the signature completely; the largest value, 999999, is 00F423F.
  return hex(i, 7);
}

// Recomputes each pin from its index instead of holding a second list, and returns at the first
// difference, so a failure names one pin rather than a million.
std::string check_many_pins(const structure_file &list) {
  auto text = [&list](auto f) { return field_string(list, f); };
  if (list.chips.size() != 1) {
    return "not exactly one chip";
  }
  const chip *p = &list.chips[0];
  if (text(p->system_number) != "U1" || text(p->name) != "Wide") {
    return "chip fields " +
           chip_lines(text(p->system_number), text(p->maker_number), text(p->name), text(p->function));
  }
  unsigned long i = 0;
  for (const pin *q = pins_begin(list, *p); q != pins_end(list, *p); ++q, ++i) {
    if (text(q->number) != many_pin_number(i) || text(q->name) != many_pin_name(i) ||
        text(q->function) != "F" || text(q->connections) != many_pin_connections(i) ||
        q->mode != many_pin_mode(i) || text(q->signature) != many_pin_signature(i)) {
      return "pin " + std::to_string(i) + ": " +
             pin_lines(text(q->number), text(q->name), text(q->function), text(q->connections), q->mode,
                       text(q->signature));
    }
  }
  // The loop accepts a list that merely stops early, so the count is what catches missing pins.
  return i == MANY_PINS ? "" : std::to_string(i) + " pins";
}

// Chip I of the file of many chips has I % 3 pins.
std::string many_chip_number(unsigned long i) {
  return std::to_string(i % 10000);
}
std::string many_chip_name(unsigned long i) {
  return "Chip " + std::to_string(i);
}
std::string many_chip_signature(unsigned long i, unsigned long j) {
  // A chip has at most two pins, so J is 0 or 1 and 2 * I + J is different for every pin of the
  // file: chip 5 has 00000A and 00000B.
  return hex(2 * i + j, 6);
}

// Follows the same plan as check_many_pins, with the number of pins per chip as a further check,
// since a pin attached to the wrong chip would leave the total unchanged.
std::string check_many_chips(const structure_file &list) {
  auto text = [&list](auto f) { return field_string(list, f); };
  unsigned long i = 0;
  for (const chip &c : list.chips) {
    const chip *p = &c;
    if (text(p->system_number) != many_chip_number(i) || text(p->maker_number) != "M" + std::to_string(i) ||
        text(p->name) != many_chip_name(i) || text(p->function) != "F") {
      return "chip " + std::to_string(i) + ": " +
             chip_lines(text(p->system_number), text(p->maker_number), text(p->name), text(p->function));
    }
    unsigned long j = 0;
    for (const pin *q = pins_begin(list, c); q != pins_end(list, c); ++q, ++j) {
      // J is tested first, so a surplus pin is reported even if its fields happen to fit the
      // pattern.
      if (j >= i % 3 || text(q->number) != std::to_string(j + 1) ||
          text(q->signature) != many_chip_signature(i, j)) {
        return "chip " + std::to_string(i) + " pin " + std::to_string(j);
      }
    }
    // Catches a chip with too few pins, which the loop above passes over.
    if (j != i % 3) {
      return "chip " + std::to_string(i) + " has " + std::to_string(j) + " pins";
    }
    ++i;
  }
  return i == MANY_CHIPS ? "" : std::to_string(i) + " chips";
}

class LongFile : public testing::Test {
protected:
  // Runs the job and compares the table with WANT.
  void run_and_compare(std::string (*check)(const structure_file &), const std::string &want) {
    // The input must already be in structure.txt; each test writes it before calling this.
    long_job job;
    job.structure = dir + "/structure.txt";
    job.table = dir + "/table.txt";
    job.check = check;
    run_on_small_stack(job);
    EXPECT_FALSE(job.notices);
    EXPECT_EQ(job.fault, READ_OK);
    EXPECT_FALSE(job.is_list_empty);
    EXPECT_EQ(job.checked, "");
    EXPECT_TRUE(job.written);
    // Compares the difference text with an empty string, so a failure shows some forty characters
    // of each table instead of megabytes.
    EXPECT_EQ(first_difference(read_file(job.table), want), "");
  }

  temporary_folder temporary;
  // Refers to the path held by TEMPORARY, which is declared first and so exists before it and is
  // destroyed after it.
  const std::string &dir = temporary.path;
};

// Input and expected table grow in the same loop from the same index. The table shows only the
// chip's number and name and each pin's number and signature, so the other fields are covered by
// check_many_pins alone.
TEST_F(LongFile, MillionPinsInOneChip) {
  std::string input = "U1\nSN74LS00N\nWide\nOne chip, many pins\n";
  std::string want = "System chip number:  U1\nChip name:           Wide\n\nPin number          Signature\n";
  for (unsigned long i = 0; i < MANY_PINS; ++i) {
    // The mode is converted to a character first, so it is joined as one byte directly before the
    // signature, on the same line.
    input += many_pin_number(i) + "\n" + many_pin_name(i) + "\nF\n" + many_pin_connections(i) + "\n" +
             static_cast<char>(many_pin_mode(i)) + many_pin_signature(i) + "\n";
    want += row(many_pin_number(i), many_pin_signature(i));
  }
  input += "$";
  // An empty line closes the rows of each chip in the table, the last one included.
  want += "\n";
  write_file(dir + "/structure.txt", input);
  run_and_compare(check_many_pins, want);
}

// Every third chip has no pins, which checks that empty pin lists between full ones do not shift
// the rest. Chip 2, for example, has pins 1 and 2 with signatures 000004 and 000005.
TEST_F(LongFile, TwoHundredThousandChips) {
  std::string input;
  std::string want;
  for (unsigned long i = 0; i < MANY_CHIPS; ++i) {
    input += many_chip_number(i) + "\nM" + std::to_string(i) + "\n" + many_chip_name(i) + "\nF\n";
    want += "System chip number:  " + many_chip_number(i) + "\nChip name:           " + many_chip_name(i) +
            "\n\nPin number          Signature\n";
    for (unsigned long j = 0; j < i % 3; ++j) {
      input += std::to_string(j + 1) + "\nN\nF\nC\nI" + many_chip_signature(i, j) + "\n";
      want += row(std::to_string(j + 1), many_chip_signature(i, j));
    }
    // No line break follows, because the next chip's system number continues this line; the last
    // "$" ends the file.
    input += "$";
    want += "\n";
  }
  write_file(dir + "/structure.txt", input);
  run_and_compare(check_many_chips, want);
}

} // namespace
