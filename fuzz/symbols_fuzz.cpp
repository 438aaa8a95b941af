// Any bytes as a KiCad symbol library (.kicad_sym): indexed, each symbol found by its name and its pins
// and units read, and a chip drawn with a symbol's pins given that symbol as its part. Every place the
// index keeps must stand in the text; every warning's line must be one of the text's; a part's pins are
// sorted, each once a unit, and its units and pin lookups agree with its pins.
#include "fuzzcheck.h"
#include "parts/chippart.h"
#include "parts/partbook.h"
#include "parts/partindex.h"
#include "parts/parts.h"
#include "reader/pintype.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::parts;

namespace {

// So many symbols read of one input are enough to reach every way a symbol is read.
constexpr std::size_t SYMBOLS_READ = 32;

// The book over TEXT as its one library, whose warnings are checked as they come.
part_book book_of(const std::string &text) {
  part_book book;
  book.names.emplace_back("fuzz.kicad_sym");
  book.load = [&text](std::uint32_t, std::string &into) {
    into = text;
    return true;
  };
  const long lines = lines_of(text);
  book.warn = [lines](const std::string &name, long line, const std::string &why) {
    check(name == "fuzz.kicad_sym", "a warning of another library");
    check(line >= 0 && line <= lines, "a warning's line outside the text");
    check(!why.empty(), "a warning without words");
  };
  return book;
}

// Every place of the index within the text, at the head of the symbol it names, in the text's order.
void check_index(part_book &book, const std::string &text) {
  const library_index &index = book.index[0];
  check(index.fault.empty() || index.tops.empty(), "a library refused with symbols");
  if (index.tops.empty()) {
    return;
  }
  check(hold_library_text(book, 0), "the text cannot be held");
  std::size_t after = 0;
  for (std::uint32_t t = 0; t < index.tops.size(); ++t) {
    const std::size_t at = index.tops[t].second;
    check(at < text.size() && (t == 0 || at > after), "a symbol's place outside the text or out of order");
    after = at;
    std::size_t offset = 0;
    check(place_holds(book, symbol_place{0, t}, &offset) && offset == at, "a symbol's place does not hold");
    symbol_place place;
    check(symbol_in_library(book, 0, index.tops[t].first, &place) &&
              symbol_name(book, place) == index.tops[t].first && place.top <= t,
          "a symbol not found by its name");
    check(symbol_named(book, capitals(index.tops[t].first), &place) &&
              capitals(symbol_name(book, place)) == capitals(index.tops[t].first) && place.top <= t,
          "a symbol not found by its name in capitals");
  }
}

// The pins of P sorted by number, then unit, each once; each number's pins found together, its unit the
// smallest that draws it; two pins share a unit when either is drawn in unit 0 or both in one.
void check_part(const symbol_part &p) {
  check(p.library == 0, "a part of another library");
  for (std::size_t k = 0; k < p.pins.size(); ++k) {
    const part_pin &q = p.pins[k];
    check(!q.number.empty(), "a pin without a number");
    check(k == 0 || p.pins[k - 1].number < q.number ||
              (p.pins[k - 1].number == q.number && p.pins[k - 1].unit < q.unit),
          "a part's pins out of order or twice");
    auto [first, last] = pins_numbered(p, q.number);
    check(first <= &q && &q < last && first->number == q.number &&
              (last == p.pins.data() + p.pins.size() || last->number != q.number),
          "a pin not among the pins of its number");
    check(unit_of(p, q.number) == first->unit && first->unit <= q.unit, "a pin's unit is not its smallest");
  }
  const std::size_t most = std::min<std::size_t>(p.pins.size(), 12);
  for (std::size_t i = 0; i < most; ++i) {
    for (std::size_t j = 0; j < most; ++j) {
      const part_pin &a = p.pins[i];
      const part_pin &b = p.pins[j];
      bool shared = false;
      for (const part_pin &x : p.pins) {
        for (const part_pin &y : p.pins) {
          shared = shared || (x.number == a.number && y.number == b.number &&
                              (x.unit == 0 || y.unit == 0 || x.unit == y.unit));
        }
      }
      check(same_unit(p, a.number, b.number) == shared, "two pins' units told wrongly");
    }
  }
}

// True when TEXT can stand as a line of the structure file, the first byte of which begins no entry.
bool fits_line(std::string_view text, std::size_t room) {
  return !text.empty() && text.size() <= room && text.front() != ' ' && text.back() != ' ' &&
         text.front() != '$' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The same symbol read twice: a library indexed again forgets the parts read before.
bool same_part(const symbol_part &a, const symbol_part &b) {
  return a.name == b.name && a.library == b.library &&
         std::equal(a.pins.begin(), a.pins.end(), b.pins.begin(), b.pins.end(),
                    [](const part_pin &x, const part_pin &y) {
                      return x.number == y.number && x.name == y.name && x.type == y.type && x.unit == y.unit;
                    });
}

// A chip named NAME whose pins are the pins of P that are no no-connect: P is its part.
void check_chip(part_book &book, const symbol_part &p, const std::string &name) {
  std::vector<std::string> numbers;
  for (const part_pin &q : p.pins) {
    if ((q.type & ~TYPE_NO_CONNECT_FLAG) != TYPE_NO_CONNECT &&
        (numbers.empty() || numbers.back() != q.number)) {
      if (!fits_line(q.number, PIN_NUMBER_ROOM)) {
        return;
      }
      numbers.push_back(q.number);
    }
  }
  if (!fits_line(name, CHIP_NAME_ROOM) || numbers.empty()) {
    return;
  }
  std::string text = "U1\nMAKER\n" + name + "\nFunction\n";
  for (const std::string &number : numbers) {
    text += number + "\nName\nFunction\n\nI\n";
  }
  text += "$";
  structure_file s;
  read_fault fault = READ_OK;
  read_notes notes;
  check(read_structure_bytes(s, text.data(), text.size(), &fault, &notes) && s.chips.size() == 1 &&
            s.pins.size() == numbers.size(),
        "the fuzzer's chip does not read");
  const symbol_part *found = part_of_chip(book, s, s.chips[0]);
  check(found != nullptr && same_part(*found, p), "a chip drawn with a part's pins is not given the part");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  part_book book = book_of(text);
  index_book(book);
  check(book.index.size() == 1, "the index is not one library's");
  check_index(book, text);
  // The list of tops is the index's own, which a symbol's reading may make anew.
  const std::vector<std::pair<std::string, std::size_t>> tops = book.index[0].tops;
  for (std::size_t t = 0; t < tops.size() && t < SYMBOLS_READ; ++t) {
    const symbol_part *p = find_part(book, tops[t].first, "");
    if (p == nullptr) {
      continue;
    }
    check_part(*p);
    check_chip(book, *p, tops[t].first);
  }
  return 0;
}
