// Any bytes as a structure file. The reader must come through whole and read the file to its end; every
// field must stay within its capacity; the table must show each chip and each pin, as read;
// the sheet must be UTF-8 text without control characters or markup of the file's.
#include "dialogue/sigtable.h"
#include "reader/textfile.h"
#include "sheet/sheet.h"
#include "sheet/sheetlayout.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t SHEET_INPUT_MAX = 1024;

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "reader_fuzz: %s\n", what);
    std::abort();
  }
}

// The structure file read, whose fields are looked at.
const structure *held = nullptr;

template <std::size_t N> std::string fieldof(field<N> f, const char *name) {
  check(f.len <= N && f.at + f.len <= held->bytes.size(), name);
  std::string text(fieldtext(*held, f));
  check(text.find('\0') == std::string::npos, name);
  return text;
}

template <std::size_t N> bool full(field<N> f) {
  return fieldof(f, "field").size() == N;
}

// What the reader sees of the file: no CR byte, nothing from a Ctrl-Z on.
std::string contents(const std::vector<char> &bytes) {
  std::string s;
  for (char c : bytes) {
    if (c == CTRL_Z) {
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
  const std::string num = fieldof(q->pnum, "pnum unterminated");
  const std::string sig = fieldof(q->psig, "psig unterminated");
  std::vector<char> buf(num.size() + sig.size() + 32);
  int n = std::snprintf(buf.data(), buf.size(), "%2s                  %s\n", num.c_str(), sig.c_str());
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

// The records written back in the file's layout, every entry completed with its line breaks and its
// '$'. False when that cannot give the file back: a line may have been cut.
bool writeback(const structure &root, std::string &out) {
  for (const chip &c : root.chips) {
    const chip *p = &c;
    if (full(p->cnumsys) || full(p->cnummfg) || full(p->cname) || full(p->cfunc)) {
      return false;
    }
    out += fieldof(p->cnumsys, "") + "\n" + fieldof(p->cnummfg, "") + "\n" + fieldof(p->cname, "") + "\n" +
           fieldof(p->cfunc, "") + "\n";
    for (const pin *q = pinsbegin(*held, *p); q != pinsend(*held, *p); ++q) {
      if (full(q->pnum) || full(q->pname) || full(q->pfunc) || full(q->pconn) || full(q->psig)) {
        return false;
      }
      out += fieldof(q->pnum, "") + "\n" + fieldof(q->pname, "") + "\n" + fieldof(q->pfunc, "") + "\n" +
             fieldof(q->pconn, "") + "\n";
      // A mode of 0 is one never read: the contents hold no NUL byte here.
      if (q->pmode == '\n') {
        out += "\n";
      } else if (q->pmode != 0) {
        out += static_cast<char>(q->pmode) + fieldof(q->psig, "") + "\n";
      }
    }
    out += "$";
  }
  return true;
}

void checkrecords(const structure &root) {
  for (const chip &c : root.chips) {
    const chip *p = &c;
    fieldof(p->cnumsys, "cnumsys unterminated");
    fieldof(p->cnummfg, "cnummfg unterminated");
    fieldof(p->cname, "cname unterminated");
    fieldof(p->cfunc, "cfunc unterminated");
    for (const pin *q = pinsbegin(*held, *p); q != pinsend(*held, *p); ++q) {
      fieldof(q->pnum, "pnum unterminated");
      fieldof(q->pname, "pname unterminated");
      fieldof(q->pfunc, "pfunc unterminated");
      fieldof(q->pconn, "pconn unterminated");
      fieldof(q->psig, "psig unterminated");
    }
  }
}

// One block per chip and one row per pin, in list order, exactly as the writer must write them.
void checktable(const structure &root) {
  char *buf = nullptr;
  std::size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  check(out != nullptr, "open_memstream failed");
  check(writesigtable(root, out), "writesigtable reported a failure");
  check(std::fclose(out) == 0, "closing the table failed");
  std::string want;
  for (const chip &c : root.chips) {
    const chip *p = &c;
    want += "System chip number:  " + fieldof(p->cnumsys, "") +
            "\nChip name:           " + fieldof(p->cname, "") + "\n\nPin number          Signature\n";
    for (const pin *q = pinsbegin(*held, *p); q != pinsend(*held, *p); ++q) {
      want += row(q);
    }
    want += "\n";
  }
  check(std::string(buf, len) == want, "the table is not one block per chip and one row per pin");
  std::free(buf);
}

std::size_t occurrences(const std::string &s, const std::string &text) {
  std::size_t n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) {
    ++n;
  }
  return n;
}

// A figure per chip and a pop-up record per pin, and nothing from the fields but text.
void checksheet(const structure &root) {
  char *buf = nullptr;
  std::size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  check(out != nullptr, "open_memstream failed");
  sheetnotes notes;
  check(writesheet(root, "fuzz.txt", out, &notes), "writesheet reported a failure");
  check(notes.convertererrno == 0, "the code page converter could not be opened");
  check(std::fclose(out) == 0, "closing the sheet failed");
  std::string page(buf, len);
  std::free(buf);
  // Looked at by the C library: a loop here, traced for coverage, cost the reader most of its runs.
  static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  check(utf8, "no C.UTF-8 locale");
  check(std::mbstowcs(nullptr, page.c_str(), 0) != static_cast<std::size_t>(-1), "the sheet is not UTF-8");
  static const std::string controls = [] {
    std::string s;
    for (char c = 1; c < 0x20; ++c) {
      s += c == '\n' || c == '\t' ? "" : std::string(1, c);
    }
    return s;
  }();
  check(std::strcspn(page.c_str(), controls.c_str()) == page.size(), "a control byte on the sheet");
  std::size_t chips = 0;
  std::size_t pins = 0;
  std::size_t drawings = 0;
  for (const chip &c : root.chips) {
    ++chips;
    int listed = 0;
    for (const pin *q = pinsbegin(*held, c); q != pinsend(*held, c); ++q) {
      ++pins;
      ++listed;
    }
    // A list in parts of sizeparts rows, the last with the rest; any other chip one drawing.
    bool list = chooseform(root, c) == DRAW_LIST;
    drawings += list ? static_cast<std::size_t>((listed + sizeparts(listed) - 1) / sizeparts(listed)) : 1;
  }
  check(occurrences(page, "<figure") == chips, "the sheet is not one figure per chip");
  check(occurrences(page, "<svg") == drawings, "the sheet is not one drawing per chip and list part");
  check(occurrences(page, "<title>") == 1 + pins, "the sheet is not one record per pin");
  check(occurrences(page, "<") == occurrences(page, ">"), "a field's angle bracket on the sheet");
}

// Where no line was cut and no NUL byte read, the records written back begin with the whole of the
// contents, and only what the reader fills in for an entry that the end of the file cut short follows.
void checkconsumed(const structure &root, const std::vector<char> &bytes) {
  std::string text = contents(bytes);
  if (text.find('\0') != std::string::npos) {
    return;
  }
  std::string back;
  if (!writeback(root, back)) {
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
void checkmark(long markline, const std::vector<char> &bytes) {
  const auto z = std::find(bytes.begin(), bytes.end(), static_cast<char>(CTRL_Z));
  const bool text = z != bytes.end() && std::any_of(z + 1, bytes.end(), [](char c) {
                      return c != '\0' && std::strchr("\x1A \t\r\n", c) == nullptr;
                    });
  const long line = 1 + std::count(bytes.begin(), z, '\n');
  check(markline == (text ? line : 0), "the end-of-file mark's line is noted wrongly");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<char> bytes(data, data + size);
  bytes.reserve(1);
  FILE *fp = fmemopen(bytes.data(), bytes.size(), "r");
  check(fp != nullptr, "fmemopen failed");
  readfault fault = READ_ERROR;
  readnotes notes;
  structure root;
  creatstructure(root, fp, &fault, &notes);
  held = &root;
  check(fault == READ_OK, "a memory stream reported a fault");
  check(notes.cut.size() == static_cast<std::size_t>(notes.toolong), "a cut line was counted but not listed");

  // Read at least to the end of the contents, and to the end of the stream when no Ctrl-Z ends them.
  const void *z = std::memchr(bytes.data(), CTRL_Z, bytes.size());
  long stop = z != nullptr ? static_cast<const char *>(z) - bytes.data() : static_cast<long>(size);
  check(std::ftell(fp) >= stop, "the reader stopped before the end of the file");
  check(z != nullptr || std::fgetc(fp) == EOF, "the reader left the end of the file unread");
  std::fclose(fp);
  checkmark(notes.markline, bytes);

  checkrecords(root);
  checktable(root);
  // The sheet is some twenty times the table's size: written for every input, it cost the reader three
  // runs in four. Small files reach every part of it.
  if (size <= SHEET_INPUT_MAX) {
    checksheet(root);
  }
  checkconsumed(root, bytes);
  return 0;
}
