// Any bytes as a structure file. The reader must come through whole and read the file to its end; every
// field must stay within its capacity; the table must show each chip and each pin, as read;
// the sheet must be UTF-8 text without control characters or markup of the file's.
#include "dialogue/sigtable.h"
#include "fuzzcheck.h"
#include "reader/fileowner.h"
#include "reader/textfile.h"
#include "sheet/sheet.h"
#include "sheet/sheetlayout.h"
#include "structure/chipfile.h"
#include "structure/structureowner.h"

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::dialogue;
using namespace sigtable::sheet;

namespace {

constexpr std::size_t SHEET_INPUT_MAX = 1024;

// The structure file read, whose fields are looked at.
const structure_file *held = nullptr;

template <std::size_t N> std::string field_of(field<N> f, const char *name) {
  check(f.length <= N && f.at + f.length <= held->bytes.size(), name);
  std::string text(field_text(*held, f));
  check(text.find('\0') == std::string::npos, name);
  return text;
}

template <std::size_t N> bool full(field<N> f) {
  return field_of(f, "field").size() == N;
}

// What the reader sees of the file: no CR byte, nothing from a Ctrl-Z on.
std::string contents(const std::vector<char> &bytes) {
  std::string s;
  for (char c : bytes) {
    if (c == CONTROL_Z) {
      break;
    }
    if (c != '\r') {
      s.push_back(c);
    }
  }
  return s;
}

std::string row(const pin *q) {
  // The row as the format "%2s                  %s\n" writes it, worked out apart from the writer.
  const std::string number = field_of(q->number, "pnum unterminated");
  const std::string signature = field_of(q->signature, "psig unterminated");
  std::vector<char> buffer(number.size() + signature.size() + 32);
  int n = std::snprintf(buffer.data(), buffer.size(), "%2s                  %s\n", number.c_str(),
                        signature.c_str());
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// The records written back in the file's layout, every entry completed with its line breaks and its
// '$'. False when that cannot give the file back: a line may have been cut.
bool write_back(const structure_file &root, std::string &out) {
  for (const chip &c : root.chips) {
    const chip *p = &c;
    if (full(p->system_number) || full(p->maker_number) || full(p->name) || full(p->function)) {
      return false;
    }
    out += field_of(p->system_number, "") + "\n" + field_of(p->maker_number, "") + "\n" +
           field_of(p->name, "") + "\n" + field_of(p->function, "") + "\n";
    for (const pin *q = pins_begin(*held, *p); q != pins_end(*held, *p); ++q) {
      if (full(q->number) || full(q->name) || full(q->function) || full(q->connections) ||
          full(q->signature)) {
        return false;
      }
      out += field_of(q->number, "") + "\n" + field_of(q->name, "") + "\n" + field_of(q->function, "") +
             "\n" + field_of(q->connections, "") + "\n";
      // A mode of 0 is one never read: the contents hold no NUL byte here.
      if (q->mode == '\n') {
        out += "\n";
      } else if (q->mode != 0) {
        out += static_cast<char>(q->mode) + field_of(q->signature, "") + "\n";
      }
    }
    out += "$";
  }
  return true;
}

void check_records(const structure_file &root) {
  for (const chip &c : root.chips) {
    const chip *p = &c;
    field_of(p->system_number, "cnumsys unterminated");
    field_of(p->maker_number, "cnummfg unterminated");
    field_of(p->name, "cname unterminated");
    field_of(p->function, "cfunc unterminated");
    for (const pin *q = pins_begin(*held, *p); q != pins_end(*held, *p); ++q) {
      field_of(q->number, "pnum unterminated");
      field_of(q->name, "pname unterminated");
      field_of(q->function, "pfunc unterminated");
      field_of(q->connections, "pconn unterminated");
      field_of(q->signature, "psig unterminated");
    }
  }
}

// One block per chip and one row per pin, in list order, exactly as the writer must write them.
void check_table(const structure_file &root) {
  char *buffer = nullptr;
  std::size_t len = 0;
  file_owner out(open_memstream(&buffer, &len));
  check(out.fp != nullptr, "open_memstream failed");
  check(write_signature_table(root, out.fp), "writesigtable reported a failure");
  check(close_output(out) == 0, "closing the table failed");
  std::string want;
  for (const chip &c : root.chips) {
    const chip *p = &c;
    want += "System chip number:  " + field_of(p->system_number, "") +
            "\nChip name:           " + field_of(p->name, "") + "\n\nPin number          Signature\n";
    for (const pin *q = pins_begin(*held, *p); q != pins_end(*held, *p); ++q) {
      want += row(q);
    }
    want += "\n";
  }
  check(std::string(buffer, len) == want, "the table is not one block per chip and one row per pin");
  std::free(buffer);
}

std::size_t occurrences(const std::string &s, const std::string &text) {
  std::size_t n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) {
    ++n;
  }
  return n;
}

// A figure per chip and a pop-up record per pin, and nothing from the fields but text.
void check_sheet(const structure_file &root) {
  char *buffer = nullptr;
  std::size_t len = 0;
  file_owner out(open_memstream(&buffer, &len));
  check(out.fp != nullptr, "open_memstream failed");
  sheet_notes notes;
  check(write_sheet(root, "fuzz.txt", out.fp, &notes), "writesheet reported a failure");
  check(notes.converter_errno == 0, "the code page converter could not be opened");
  check(close_output(out) == 0, "closing the sheet failed");
  std::string page(buffer, len);
  std::free(buffer);
  // Looked at by the C library: a loop here, traced for coverage, cost the reader most of its runs.
  static const bool HAS_UTF8_LOCALE = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  check(HAS_UTF8_LOCALE, "no C.UTF-8 locale");
  check(std::mbstowcs(nullptr, page.c_str(), 0) != static_cast<std::size_t>(-1), "the sheet is not UTF-8");
  static const std::string CONTROLS = [] {
    std::string s;
    for (char c = 1; c < 0x20; ++c) {
      s += c == '\n' || c == '\t' ? "" : std::string(1, c);
    }
    return s;
  }();
  check(std::strcspn(page.c_str(), CONTROLS.c_str()) == page.size(), "a control byte on the sheet");
  std::size_t chips = 0;
  std::size_t pins = 0;
  std::size_t drawings = 0;
  for (const chip &c : root.chips) {
    ++chips;
    int listed = 0;
    for (const pin *q = pins_begin(*held, c); q != pins_end(*held, c); ++q) {
      ++pins;
      ++listed;
    }
    // A list in parts of rows_per_part rows, the last with the rest; any other chip one drawing.
    bool list = choose_form(root, c) == DRAW_LIST;
    drawings +=
        list ? static_cast<std::size_t>((listed + rows_per_part(listed) - 1) / rows_per_part(listed)) : 1;
  }
  check(occurrences(page, "<figure") == chips, "the sheet is not one figure per chip");
  check(occurrences(page, "<svg") == drawings, "the sheet is not one drawing per chip and list part");
  check(occurrences(page, "<title>") == 1 + pins, "the sheet is not one record per pin");
  check(occurrences(page, "<") == occurrences(page, ">"), "a field's angle bracket on the sheet");
}

// Where no line was cut and no NUL byte read, the records written back begin with the whole of the
// contents, and only what the reader fills in for an entry that the end of the file cut short follows.
void check_consumed(const structure_file &root, const std::vector<char> &bytes) {
  std::string text = contents(bytes);
  if (text.find('\0') != std::string::npos) {
    return;
  }
  std::string back;
  if (!write_back(root, back)) {
    return;
  }
  // A tail of blanks is read into the fields of an entry that it is inside of, and ignored where an
  // entry or a pin would begin.
  std::size_t end = text.find_last_not_of(" \t\n");
  std::size_t body = end == std::string::npos ? 0 : end + 1;
  check(back.compare(0, body, text, 0, body) == 0, "the records do not hold what the file holds");
  std::string rest = back.substr(body);
  std::string tail = text.substr(body);
  std::size_t read = 0;
  while (read < rest.size() && read < tail.size() && rest[read] == tail[read]) {
    ++read;
  }
  check(rest.find_first_not_of("\n$", read) == std::string::npos,
        "the records hold more than the file holds");
}

// The line of the first Ctrl-Z is noted exactly when something other than filler follows it.
void check_mark(long mark_line, const std::vector<char> &bytes) {
  const auto z = std::find(bytes.begin(), bytes.end(), static_cast<char>(CONTROL_Z));
  const bool text = z != bytes.end() && std::any_of(z + 1, bytes.end(), [](char c) {
                      return c != '\0' && std::strchr("\x1A \t\r\n", c) == nullptr;
                    });
  const long line = 1 + std::count(bytes.begin(), z, '\n');
  check(mark_line == (text ? line : 0), "the end-of-file mark's line is noted wrongly");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<char> bytes(data, data + size);
  bytes.reserve(1);
  structure_owner input;
  input.in = file_owner(fmemopen(bytes.data(), bytes.size(), "r"));
  FILE *fp = input.in.fp;
  check(fp != nullptr, "fmemopen failed");
  read_fault fault = READ_ERROR;
  read_notes notes;
  structure_file &root = input.root;
  read_structure(root, fp, &fault, &notes);
  held = &root;
  check(fault == READ_OK, "a memory stream reported a fault");
  check(notes.cut.size() == static_cast<std::size_t>(notes.lines_cut),
        "a cut line was counted but not listed");

  // Read at least to the end of the contents, and to the end of the stream when no Ctrl-Z ends them.
  const void *z = std::memchr(bytes.data(), CONTROL_Z, bytes.size());
  long stop = z != nullptr ? static_cast<const char *>(z) - bytes.data() : static_cast<long>(size);
  check(std::ftell(fp) >= stop, "the reader stopped before the end of the file");
  check(z != nullptr || std::fgetc(fp) == EOF, "the reader left the end of the file unread");
  check_mark(notes.mark_line, bytes);

  check_records(root);
  check_table(root);
  // The sheet is some twenty times the table's size: written for every input, it cost the reader three
  // runs in four. Small files reach every part of it.
  if (size <= SHEET_INPUT_MAX) {
    check_sheet(root);
  }
  check_consumed(root, bytes);
  return 0;
}
