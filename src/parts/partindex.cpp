// The index of the libraries: each top-level symbol's name and place, found by one pass of memmem over
// each library in one thread or taken from what an earlier run kept, and the tables of names over it.
// Nothing in it is trusted: a place is checked against the text that is read before a symbol is.
#include "parts/partindex.h"

#include "parts/partbook.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sigtable::parts {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

constexpr std::string_view SYMBOL_HEAD = "(symbol \"";

// The quoted name that begins at AT (past its quote), its escapes undone; AT ends past its quote.
std::string quoted_name(const std::string &text, std::size_t &at) {
  std::string name;
  while (at < text.size() && text[at] != '"' && text[at] != '\n') {
    if (text[at] == '\\' && at + 1 < text.size()) {
      ++at;
    }
    name += text[at++];
  }
  ++at;
  return name;
}

// True when NAME is the name KiCad gives a unit's drawing of symbol TOP: TOP_UNIT_STYLE.
bool is_unit_name(std::string_view name, std::string_view top) {
  if (top.empty() || name.size() <= top.size() + 1 || name.compare(0, top.size(), top) != 0 ||
      name[top.size()] != '_') {
    return false;
  }
  std::string_view rest = name.substr(top.size() + 1);
  std::size_t bar = rest.find('_');
  auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_digit_byte);
  };
  return bar != std::string_view::npos && digits(rest.substr(0, bar)) && digits(rest.substr(bar + 1));
}

// True when TEXT begins, past a byte-order mark and blanks, as a symbol library does.
bool is_library(const std::string &text) {
  std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < text.size() && std::strchr(" \t\r\n", text[at]) != nullptr) {
    ++at;
  }
  return text.compare(at, 17, "(kicad_symbol_lib") == 0;
}

// The top-level symbols of TEXT. Only their heads are looked for, so that a library costs one pass of
// memmem: a unit's drawing is told from a symbol by its name.
library_index find_top_symbols(const std::string &text) {
  library_index found;
  if (!is_library(text)) {
    found.fault = "not a KiCad symbol library (kicad_symbol_lib ...)";
    return found;
  }
  std::string top;
  const char *base = text.data();
  std::size_t at = 0;
  while (at < text.size()) {
    const void *hit = memmem(base + at, text.size() - at, SYMBOL_HEAD.data(), SYMBOL_HEAD.size());
    if (hit == nullptr) {
      break;
    }
    std::size_t head = static_cast<std::size_t>(static_cast<const char *>(hit) - base);
    at = head + SYMBOL_HEAD.size();
    std::string name = quoted_name(text, at);
    if (!is_unit_name(name, top)) {
      top = name;
      found.tops.emplace_back(std::move(name), head);
    }
  }
  return found;
}

// Library K's index, recalled when an earlier run kept one that still holds, else made from its text,
// which LIBRARY_TEXT then holds; true when it was made anew.
bool index_library(part_book &book, std::uint32_t k, std::string &library_text) {
  if (book.recall && book.recall(k, book.index[k])) {
    return false;
  }
  if (book.load(k, library_text)) {
    book.index[k] = find_top_symbols(library_text);
  } else {
    book.index[k] = library_index{};
    book.index[k].fault = std::strerror(errno);
    book.index[k].unreadable = true;
  }
  return true;
}

// The tables of names over the index, in the libraries' order, so that the first library's symbol of
// a name is the one found.
void make_name_tables(part_book &book) {
  book.by_name.clear();
  book.by_type.clear();
  book.by_stem.clear();
  book.stemmed = false;
  book.by_library.assign(book.names.size(), {});
  std::size_t symbols = 0;
  for (const library_index &library : book.index) {
    symbols += library.tops.size();
  }
  book.by_name.reserve(symbols);
  std::string key;
  for (std::uint32_t k = 0; k < book.index.size(); ++k) {
    const auto &tops = book.index[k].tops;
    for (std::uint32_t t = 0; t < tops.size(); ++t) {
      symbol_place place{k, t};
      std::string number;
      std::string type;
      if (series_number(tops[t].first, &number, &type)) {
        book.by_type[type].push_back(place);
      }
      key = tops[t].first;
      for (char &c : key) {
        c = static_cast<char>(capital(c));
      }
      book.by_name.emplace_back(hash_text(key.data(), key.size()), place);
    }
  }
  std::stable_sort(book.by_name.begin(), book.by_name.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
}

} // namespace

std::string capitals(std::string_view text) {
  std::string s(text);
  for (char &c : s) {
    c = static_cast<char>(capital(c));
  }
  return s;
}

std::string_view without_suffix(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && is_letter_byte(name[end - 1])) {
    --end;
  }
  std::size_t stem = end > 0 && (name[end - 1] == '-' || name[end - 1] == '/') ? end - 1 : end;
  if (end == name.size() || stem == 0 || !is_digit_byte(name[stem - 1])) {
    return name;
  }
  return name.substr(0, stem);
}

std::string_view without_last_letter(std::string_view name) {
  std::string_view stem = without_suffix(name);
  if (stem.size() == name.size()) {
    return name;
  }
  std::string_view less = name.substr(0, name.size() - 1);
  return less.size() > stem.size() ? less : stem;
}

void index_book(part_book &book) {
  if (book.indexed) {
    return;
  }
  book.indexed = true;
  book.texts.assign(book.names.size(), std::string());
  book.index.assign(book.names.size(), library_index{});
  std::string library_text;
  bool anew = false;
  for (std::uint32_t k = 0; k < book.names.size(); ++k) {
    anew = index_library(book, k, library_text) || anew;
  }
  for (std::uint32_t k = 0; k < book.index.size(); ++k) {
    if (!book.index[k].fault.empty()) {
      book.warn(book.names[k], 0, book.index[k].fault);
    }
  }
  make_name_tables(book);
  if (anew && book.keep_index) {
    book.keep_index(book.index);
  }
}

bool hold_library_text(part_book &book, std::uint32_t k) {
  if (!book.texts[k].empty() || book.load(k, book.texts[k])) {
    return true;
  }
  book.warn(book.names[k], 0, std::strerror(errno));
  return false;
}

bool place_holds(const part_book &book, symbol_place place, std::size_t *offset) {
  const auto &tops = book.index[place.library].tops;
  if (place.top >= tops.size()) {
    return false;
  }
  const std::string &text = book.texts[place.library];
  std::size_t at = tops[place.top].second;
  if (at >= text.size() || text.compare(at, SYMBOL_HEAD.size(), SYMBOL_HEAD) != 0) {
    return false;
  }
  std::size_t name = at + SYMBOL_HEAD.size();
  if (quoted_name(text, name) != tops[place.top].first) {
    return false;
  }
  *offset = at;
  return true;
}

void index_library_again(part_book &book, std::uint32_t k) {
  book.index[k] = find_top_symbols(book.texts[k]);
  if (!book.index[k].fault.empty()) {
    book.warn(book.names[k], 0, book.index[k].fault);
  }
  make_name_tables(book);
  book.found.clear();
  book.read.clear();
  if (book.keep_index) {
    book.keep_index(book.index);
  }
}

bool symbol_named(const part_book &book, std::string_view name, symbol_place *place) {
  const std::uint64_t hash = hash_text(name.data(), name.size());
  auto first = std::lower_bound(book.by_name.begin(), book.by_name.end(), hash,
                                [](const auto &entry, std::uint64_t h) { return entry.first < h; });
  for (auto at = first; at != book.by_name.end() && at->first == hash; ++at) {
    const std::string &found = symbol_name(book, at->second);
    if (found.size() == name.size() &&
        std::equal(found.begin(), found.end(), name.begin(),
                   [](char a, char b) { return static_cast<char>(capital(a)) == b; })) {
      *place = at->second;
      return true;
    }
  }
  return false;
}

bool symbol_in_library(part_book &book, std::uint32_t k, const std::string &name, symbol_place *place) {
  auto &names = book.by_library[k];
  const auto &tops = book.index[k].tops;
  if (names.empty() && !tops.empty()) {
    names.reserve(tops.size());
    for (std::uint32_t t = 0; t < tops.size(); ++t) {
      names.emplace(tops[t].first, t);
    }
  }
  auto found = names.find(name);
  if (found == names.end()) {
    return false;
  }
  *place = symbol_place{k, found->second};
  return true;
}

const std::vector<symbol_place> *symbols_stemmed(part_book &book, const std::string &stem) {
  if (!book.stemmed) {
    book.stemmed = true;
    for (std::uint32_t k = 0; k < book.index.size(); ++k) {
      const auto &tops = book.index[k].tops;
      for (std::uint32_t t = 0; t < tops.size(); ++t) {
        std::string name = capitals(tops[t].first);
        std::string_view less = without_last_letter(name);
        std::string_view stemmed = without_suffix(name);
        if (less.size() < name.size()) {
          book.by_stem[std::string(less)].push_back(symbol_place{k, t});
        }
        if (stemmed.size() < less.size()) {
          book.by_stem[std::string(stemmed)].push_back(symbol_place{k, t});
        }
      }
    }
  }
  auto found = book.by_stem.find(stem);
  return found == book.by_stem.end() ? nullptr : &found->second;
}

const std::string &symbol_name(const part_book &book, symbol_place place) {
  return book.index[place.library].tops[place.top].first;
}

} // namespace sigtable::parts
