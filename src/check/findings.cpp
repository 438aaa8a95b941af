// Finds where a board contradicts itself and writes each finding as a line, every field made safe for
// a terminal; which file is read, and where the lines go, is left to the form.
#include "check/findings.h"

#include "board/netitems.h"
#include "board/netkeys.h"
#include "check/partfindings.h"
#include "parts/chippart.h"
#include "reader/shown.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace sigtable::check {

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::parts;

namespace {

// How many pins of the net being looked at carry each signature; its slots are emptied after each net.
struct signature_counts {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> counts;
  std::vector<std::size_t> used;
};

std::uint32_t &count_of(signature_counts &t, std::uint64_t key) {
  const std::size_t mask = t.keys.size() - 1;
  std::size_t h = mix_key(key) & mask;
  while (t.keys[h] != 0 && t.keys[h] != key) {
    h = (h + 1) & mask;
  }
  if (t.keys[h] == 0) {
    t.keys[h] = key;
    t.used.push_back(h);
  }
  return t.counts[h];
}

void empty_counts(signature_counts &t) {
  for (std::size_t h : t.used) {
    t.keys[h] = 0;
    t.counts[h] = 0;
  }
  t.used.clear();
}

// The signature that pin P gives its net: none for a pin that the set-up cuts from it.
std::uint64_t net_signature(const board_record &b, std::uint32_t p) {
  return is_cut_pin(b, p) ? 0 : b.pin_signatures[p];
}

// Of each net, the first pin that carries the signature most of its pins carry, the first such in the
// file on a tie; NOWHERE_ON_BOARD for a lone pin's net and for one without signatures.
huge_vector<std::uint32_t> find_net_carriers(const board_record &b) {
  const std::size_t nets = net_count(b);
  std::uint32_t largest = 0;
  for (std::size_t k = 0; k < nets; ++k) {
    largest = std::max(largest, b.net_start[k + 1] - b.net_start[k]);
  }
  // Made when a net first needs counting, large enough for the largest net.
  signature_counts t;
  huge_vector<std::uint32_t> carriers(nets, NOWHERE_ON_BOARD);
  for (std::size_t k = 0; k < nets; ++k) {
    const std::uint32_t *first = b.net_pins.data() + b.net_start[k];
    const std::uint32_t *last = b.net_pins.data() + b.net_start[k + 1];
    if (last - first < 2) {
      continue;
    }
    // Most nets carry one signature only, and need no counting: the first pin with a signature has it.
    const std::uint32_t *carrier = first;
    while (carrier != last && net_signature(b, *carrier) == 0) {
      ++carrier;
    }
    const std::uint32_t *other = carrier;
    while (other != last &&
           (net_signature(b, *other) == 0 || net_signature(b, *other) == b.pin_signatures[*carrier])) {
      ++other;
    }
    if (other == last) {
      carriers[k] = carrier != last ? *carrier : NOWHERE_ON_BOARD;
      continue;
    }
    if (t.keys.empty()) {
      std::size_t size = table_size(largest);
      t.keys.assign(size, 0);
      t.counts.assign(size, 0);
    }
    for (const std::uint32_t *i = first; i != last; ++i) {
      if (std::uint64_t key = net_signature(b, *i)) {
        ++count_of(t, key);
      }
    }
    std::uint32_t most = 0;
    for (const std::uint32_t *i = first; i != last; ++i) {
      std::uint64_t key = net_signature(b, *i);
      if (key != 0 && count_of(t, key) > most) {
        most = count_of(t, key);
        carriers[k] = *i;
      }
    }
    empty_counts(t);
  }
  return carriers;
}

// Of each net that nothing drives, its first input: a net of two or more pins, not counting those of
// mode X, all of them inputs or unconnected and none leaving the board. NOWHERE_ON_BOARD for every
// other net.
huge_vector<std::uint32_t> find_undriven(const board_record &b) {
  const std::size_t nets = net_count(b);
  huge_vector<std::uint32_t> undriven_inputs(nets, NOWHERE_ON_BOARD);
  for (std::size_t k = 0; k < nets; ++k) {
    const std::uint32_t *first = b.net_pins.data() + b.net_start[k];
    const std::uint32_t *last = b.net_pins.data() + b.net_start[k + 1];
    if (last - first < 2 || b.net_names_leaf[k]) {
      continue;
    }
    std::uint32_t input = NOWHERE_ON_BOARD;
    std::uint32_t counted = 0;
    const std::uint32_t *i = first;
    for (; i != last && (b.pin_modes[*i] == 'I' || b.pin_modes[*i] == 'N' || is_cut_pin(b, *i)); ++i) {
      input = input == NOWHERE_ON_BOARD && b.pin_modes[*i] == 'I' ? *i : input;
      counted += is_cut_pin(b, *i) ? 0 : 1;
    }
    undriven_inputs[k] = i == last && counted >= 2 ? input : NOWHERE_ON_BOARD;
  }
  return undriven_inputs;
}

// Where the findings go, and the structure file's name as they show it.
struct finding_sink {
  FILE *out;
  std::string name;
  std::string line; // the line being written, kept to reuse its memory
};

// One finding, in the FILE:LINE: form that editors jump to, with each control byte of a field shown as
// ?, so that no field can move the cursor or start a line of its own. A C variadic function, so that
// the compiler checks each format against its arguments.
// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((format(printf, 3, 4))) void write_finding(finding_sink &sink, long line, const char *format,
                                                         ...) {
  std::array<char, 1024> text{};
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  std::size_t len = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), text.size() - 1);
  sink.line = sink.name;
  sink.line += ':';
  sink.line += std::to_string(line);
  sink.line += ": ";
  append_shown(sink.line, text.data(), len);
  sink.line += '\n';
  std::fwrite(sink.line.data(), 1, sink.line.size(), sink.out);
}

// True when one of pin Q's items names pin P.
bool names_back(const board_record &b, std::uint32_t q, std::uint32_t p) {
  for (std::uint32_t j = b.link_start[q]; j < b.link_start[q + 1]; ++j) {
    if (b.links[j] == p) {
      return true;
    }
  }
  return false;
}

// True when pin P has a finding on its connections line; most have none, and their items are not read
// again.
bool has_connections_finding(const board_record &b, std::uint32_t p) {
  if (b.names_missing_pin[p]) {
    return true;
  }
  for (std::uint32_t j = b.link_start[p]; j < b.link_start[p + 1]; ++j) {
    if (!names_back(b, b.links[j], p)) {
      return true;
    }
  }
  return false;
}

// The system number of pin P's chip, which comes first in the pin's name in the texts.
std::string chip_name(const board_record &b, std::uint32_t p) {
  return std::string(field_text(b, b.chips[b.chip_of[p]]->system_number));
}

// Pin P's chip as the findings about its numbers name it: a chip without a system number is "the chip".
std::string chip_called(const board_record &b, std::uint32_t p) {
  std::string number = chip_name(b, p);
  return !number.empty() ? number : "the chip";
}

long write_connections_findings(finding_sink &sink, const board_record &b, std::uint32_t p,
                                std::vector<connection_item> &items) {
  long found = 0;
  read_items(b, p, items);
  const std::string number(field_text(b, b.pins[p]->number));
  long line = pin_line(b, p) + 3;
  for (const connection_item &item : items) {
    auto len = static_cast<int>(item.length);
    if (item.kind == ITEM_NO_PIN) {
      const auto *dot = static_cast<const char *>(std::memchr(item.text, '.', item.length));
      auto name_length = static_cast<int>(dot - item.text);
      write_finding(sink, line, "%s.%s names %.*s, but %.*s has no pin %.*s", chip_name(b, p).c_str(),
                    number.c_str(), len, item.text, name_length, item.text, len - name_length - 1, dot + 1);
      ++found;
    } else if (item.kind == ITEM_PIN && !names_back(b, item.target, p)) {
      write_finding(sink, line, "%s.%s names %.*s, but %.*s does not name %s.%s", chip_name(b, p).c_str(),
                    number.c_str(), len, item.text, len, item.text, chip_name(b, p).c_str(), number.c_str());
      ++found;
    }
  }
  return found;
}

// A chip of up to this many pins has the numbers before a pin looked through for its own.
constexpr std::uint32_t SHORT_CHIP = 64;

// True when an earlier pin of pin P's chip has P's number. Most pins have none, which a look at every
// number before them tells without a branch for each.
bool repeats_number(const board_record &b, std::uint32_t p) {
  const std::uint32_t number = b.pin_number_keys[p];
  const std::uint32_t first = b.first_pin[b.chip_of[p]];
  if (number == 0 || b.chip_numbered_in_order[b.chip_of[p]]) {
    return false;
  }
  if (p - first > SHORT_CHIP) {
    return find_first_pin(b, p) != p;
  }
  std::uint32_t same = 0;
  for (std::uint32_t j = first; j < p; ++j) {
    same += b.pin_number_keys[j] == number ? 1U : 0U;
  }
  return same > 0;
}

// The signature of pin Q without the blanks around it, as LEN bytes at the place it gives back.
const char *signature_of(const board_record &b, const pin *q, int *len) {
  const std::string_view signature = field_view(b, q->signature);
  *len = static_cast<int>(signature.size());
  return signature.data();
}

// The bytes that a signature analyser shows, a small letter as its capital, and the zero bytes that
// fill a short signature's key.
constexpr std::array<bool, 256> make_shown() {
  std::array<bool, 256> shown{};
  for (const char *c = "0123456789ACFHPUacfhpu"; *c != '\0'; ++c) {
    shown[static_cast<unsigned char>(*c)] = true;
  }
  shown[0] = true;
  return shown;
}

constexpr std::array<bool, 256> ANALYSER_SHOWS = make_shown();

// True when a signature analyser shows every byte of the packed signature KEY. Works on the key, so that
// the pin's record, most often out of the cache, is not read, and no byte costs a branch.
bool is_analyser_signature(std::uint64_t key) {
  bool shown = true;
  for (std::size_t i = 0; i < SIGNATURE_LENGTH; ++i) {
    shown = shown & ANALYSER_SHOWS[(key >> (8 * i)) & 0xFFU];
  }
  return shown;
}

// The findings of pin P's first line: its number.
long write_number_findings(finding_sink &sink, const board_record &b, std::uint32_t p) {
  const pin *q = b.pins[p];
  if (b.pin_number_keys[p] == 0) {
    write_finding(sink, pin_line(b, p), "%s has a pin with no number", chip_called(b, p).c_str());
    return 1;
  }
  if (repeats_number(b, p)) {
    write_finding(sink, pin_line(b, p), "%s already has a pin %s, at line %ld", chip_called(b, p).c_str(),
                  std::string(field_text(b, q->number)).c_str(), pin_line(b, find_first_pin(b, p)));
    return 1;
  }
  return 0;
}

// The findings of pin P's mode-and-signature line.
long write_signature_findings(finding_sink &sink, const board_record &b, std::uint32_t p,
                              const huge_vector<std::uint32_t> &net_carriers,
                              const huge_vector<std::uint32_t> &undriven_inputs) {
  long found = 0;
  const long line = pin_line(b, p) + 4;
  std::uint32_t carrier = net_carriers[b.net_of[p]];
  const bool shown = is_analyser_signature(b.pin_signatures[p]);
  const bool is_undriven_input = undriven_inputs[b.net_of[p]] == p;
  const bool has_other_signature =
      carrier != NOWHERE_ON_BOARD && !is_cut_pin(b, p) && b.pin_signatures[p] != b.pin_signatures[carrier];
  if (shown && !is_undriven_input && !has_other_signature) {
    return 0;
  }
  int len = 0;
  const char *signature = signature_of(b, b.pins[p], &len);
  const std::string number(field_text(b, b.pins[p]->number));
  if (has_other_signature) {
    int carrier_length = 0;
    const char *carrier_signature = signature_of(b, b.pins[carrier], &carrier_length);
    const std::string carrier_number(field_text(b, b.pins[carrier]->number));
    if (len == 0) {
      write_finding(sink, line, "%s.%s has no signature, but its net has %.*s (%s.%s)",
                    chip_name(b, p).c_str(), number.c_str(), carrier_length, carrier_signature,
                    chip_name(b, carrier).c_str(), carrier_number.c_str());
    } else {
      write_finding(sink, line, "%s.%s has signature %.*s, but its net has %.*s (%s.%s)",
                    chip_name(b, p).c_str(), number.c_str(), len, signature, carrier_length,
                    carrier_signature, chip_name(b, carrier).c_str(), carrier_number.c_str());
    }
    ++found;
  }
  if (is_undriven_input) {
    write_finding(sink, line, "%s.%s is an input that no output drives, and its net does not leave the board",
                  chip_name(b, p).c_str(), number.c_str());
    ++found;
  }
  if (!shown) {
    write_finding(
        sink, line,
        "%s.%s has signature %.*s, with a character an analyser does not show (it shows 0-9 A C F H P U)",
        chip_name(b, p).c_str(), number.c_str(), len, signature);
    ++found;
  }
  return found;
}

// The findings of pin P's mode-and-signature line against its chip's part.
long write_part_findings(finding_sink &sink, const board_record &b, std::uint32_t p,
                         const symbol_part &chip_part, std::vector<std::string> &texts) {
  texts.clear();
  part_findings(b, p, chip_part, texts);
  for (const std::string &text : texts) {
    write_finding(sink, pin_line(b, p) + 4, "%s", text.c_str());
  }
  return static_cast<long>(texts.size());
}

long write_pin_findings(finding_sink &sink, const board_record &b, std::uint32_t p,
                        const huge_vector<std::uint32_t> &net_carriers,
                        const huge_vector<std::uint32_t> &undriven_inputs,
                        std::vector<connection_item> &items) {
  long found = write_number_findings(sink, b, p);
  if (has_connections_finding(b, p)) {
    found += write_connections_findings(sink, b, p, items);
  }
  return found + write_signature_findings(sink, b, p, net_carriers, undriven_inputs);
}

// The findings of chip C's first line: its system number.
long write_chip_findings(finding_sink &sink, const board_record &b, std::uint32_t c) {
  // The chip's record, most often out of the cache, is read only for a finding.
  if (b.first_chip[c] == NOWHERE_ON_BOARD) {
    write_finding(sink, b.chip_line[c],
                  "a chip with no system number (the number follows the $ directly, as $U2)");
    return 1;
  }
  std::uint32_t first = find_first_chip(b, c);
  if (first != c) {
    write_finding(sink, b.chip_line[c], "%s is already the system number of the chip at line %ld",
                  std::string(field_text(b, b.chips[c]->system_number)).c_str(), b.chip_line[first]);
    return 1;
  }
  return 0;
}

} // namespace

long write_findings(const char *name, const board_record &b, FILE *out, part_book *parts) {
  huge_vector<std::uint32_t> net_carriers = find_net_carriers(b);
  huge_vector<std::uint32_t> undriven_inputs = find_undriven(b);
  finding_sink sink{out, shown_text(name, std::strlen(name)), std::string()};
  std::vector<connection_item> items;
  long found = 0;
  std::vector<std::string> texts;
  for (std::uint32_t c = 0; c < b.chips.size(); ++c) {
    found += write_chip_findings(sink, b, c);
    const chip &this_chip = *b.chips[c];
    // Only the right part, or none: a symbol whose pins are not the chip's would find fault with every pin.
    const symbol_part *chip_part = parts == nullptr ? nullptr : part_of_chip(*parts, *b.file, this_chip);
    for (std::uint32_t p = b.first_pin[c]; p < b.first_pin[c + 1]; ++p) {
      found += write_pin_findings(sink, b, p, net_carriers, undriven_inputs, items);
      if (chip_part != nullptr) {
        found += write_part_findings(sink, b, p, *chip_part, texts);
      }
    }
  }
  return found;
}

} // namespace sigtable::check
