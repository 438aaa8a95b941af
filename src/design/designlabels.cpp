// The nets of the structure file: each net's members in natural order, and the label that a net carries
// where its name is its own, where a part on it cannot be named, or where its items do not fit a field.
#include "design/designlabels.h"

#include "design/design.h"
#include "reader/seededhash.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace sigtable::design {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

// The capacity of a connections field: the model's.
constexpr std::size_t CONNECTIONS_MAX = PIN_CONNECTIONS_ROOM;

// A net name is cut to this many bytes as a label, which leaves room for its code.
constexpr std::size_t LABEL_NAME_MAX = 160;

// A code longer than this (KiCad's are numbers) is replaced by the net's place in the design.
constexpr std::size_t LABEL_CODE_MAX = 16;

// The labels' alphabet but for ~, which a label the import writes never holds.
bool is_label_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' || c == '+' ||
         c == '#';
}

bool has_prefix(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The most sheets a net's path is looked up through: deeper than any design has them.
constexpr std::size_t SHEETS_DEEP = 32;

// NAME without the sheet path before the net's own name: the longest of the design's sheets that it
// begins with, or all up to its last /. KiCad 6 and later write a / of the net's own name as {slash};
// KiCad 5 leaves it as it is, so that only its sheets tell where the path ends.
std::string_view name_without_sheet(std::string_view name,
                                    const std::unordered_set<std::string_view, seeded_hash> &sheets) {
  if (name.empty() || name[0] != '/') {
    return name;
  }
  std::size_t last = name.rfind('/');
  if (sheets.empty()) {
    return name.substr(last + 1);
  }
  std::size_t end = 0;
  std::size_t at = 0;
  for (std::size_t n = 0; n < SHEETS_DEEP && at != std::string_view::npos; ++n, at = name.find('/', at + 1)) {
    end = sheets.count(name.substr(0, at + 1)) != 0 ? at + 1 : end;
  }
  return name.substr(end == 0 ? last + 1 : end);
}

// NAME as a label: in capitals, an overbar as / before the barred text, every other character outside
// the labels' alphabet as _. The bar is ~{X} from KiCad 6 on; in KiCad 5 (OLD_BARS) a ~ switches it on
// and off. Empty for a name that KiCad made up, or one without a capital.
std::string name_as_label(std::string_view name, bool old_bars) {
  if (name.empty() || has_prefix(name, "Net-(") || has_prefix(name, "unconnected-(")) {
    return std::string();
  }
  std::string label;
  int overbars = 0;
  bool barred = false;
  bool capital = false;
  for (std::size_t i = 0; i < name.size() && label.size() < LABEL_NAME_MAX; ++i) {
    char c = name[i];
    if (c == '~' && i + 1 < name.size() && name[i + 1] == '{') {
      label += '/';
      ++overbars;
      ++i;
      continue;
    }
    if (c == '}' && overbars > 0) {
      --overbars;
      continue;
    }
    if (c == '~' && old_bars) {
      barred = !barred;
      label += barred ? "/" : "";
      continue;
    }
    if (has_prefix(name.substr(i), "{slash}")) {
      label += '/';
      i += 6;
      continue;
    }
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    capital = capital || (c >= 'A' && c <= 'Z');
    label += is_label_byte(c) ? c : '_';
    // A character of several bytes is one _.
    while (static_cast<unsigned char>(c) >= 0xC0 && i + 1 < name.size() &&
           (static_cast<unsigned char>(name[i + 1]) & 0xC0U) == 0x80) {
      ++i;
    }
  }
  return capital ? label.substr(0, LABEL_NAME_MAX) : std::string();
}

// The net's code as a label's part, in the labels' alphabet.
std::string code_label(const kicad_design &d, std::size_t k) {
  std::string code;
  for (char c : d.nets[k].code) {
    code += is_label_byte(c) ? c : '_';
  }
  return code.empty() || code.size() > LABEL_CODE_MAX ? std::to_string(k + 1) : code;
}

// The labels given so far, and for each label made unique by a code, the next count to try after it.
struct used_labels {
  std::unordered_set<std::string, seeded_hash> labels;
  std::unordered_map<std::string, std::size_t, seeded_hash> counts;
};

// LABEL made unique among the nets: the net's code added to it, and where nets share the code too, a
// count after that, so that the label stays short.
std::string unique_label(used_labels &used, const std::string &label, const std::string &code) {
  std::string own = label;
  if (own == "NC" || own == "N/C" || used.labels.count(own) != 0) {
    const std::string coded = label + "#" + code;
    std::size_t &count = used.counts[coded];
    own = coded;
    while (used.labels.count(own) != 0) {
      own = coded + "#" + std::to_string(++count + 1);
    }
  }
  used.labels.insert(own);
  return own;
}

// The members of each net, in the order of the pins.
void list_members(kicad_design &d) {
  const std::size_t nets = d.nets.size();
  d.net_start.assign(nets + 1, 0);
  for (std::uint32_t i : d.pin_order) {
    if (d.pins[i].net != NO_DESIGN) {
      ++d.net_start[d.pins[i].net + 1];
    }
  }
  for (std::size_t k = 0; k < nets; ++k) {
    d.net_start[k + 1] += d.net_start[k];
  }
  d.net_members.resize(d.net_start[nets]);
  std::vector<std::uint32_t> fill(d.net_start.begin(), d.net_start.end() - 1);
  for (std::uint32_t i : d.pin_order) {
    if (d.pins[i].net != NO_DESIGN) {
      d.net_members[fill[d.pins[i].net]++] = i;
    }
  }
}

// The length of REF.PIN for pin Q.
std::size_t item_length(const kicad_design &d, const design_pin &q) {
  return d.parts[q.part].reference.size() + 1 + q.number.size();
}

} // namespace

void plan_labels(kicad_design &d) {
  list_members(d);
  const std::size_t nets = d.nets.size();
  used_labels used;
  d.label_at.assign(nets, NO_DESIGN);
  d.labels.clear();
  d.wide.assign(nets, false);
  const std::unordered_set<std::string_view, seeded_hash> sheets(d.sheets.begin(), d.sheets.end());
  for (std::size_t k = 0; k < nets; ++k) {
    std::string label = name_as_label(name_without_sheet(d.nets[k].name, sheets), d.has_library_pins);
    if (!label.empty()) {
      d.label_at[k] = static_cast<std::uint32_t>(d.labels.size());
      d.labels.push_back(unique_label(used, label, code_label(d, k)));
    }
  }
  for (std::size_t k = 0; k < nets; ++k) {
    bool unnamed = false;
    std::size_t total = 0;
    std::size_t named = 0;
    std::size_t shortest = CONNECTIONS_MAX;
    for (std::uint32_t j = d.net_start[k]; j < d.net_start[k + 1]; ++j) {
      const design_pin &q = d.pins[d.net_members[j]];
      if (!q.named) {
        unnamed = true;
        continue;
      }
      std::size_t len = item_length(d, q);
      total += len + (named > 0 ? 1 : 0);
      shortest = std::min(shortest, len);
      ++named;
    }
    // A pin's field lists the net's other pins, so the longest field is the one that leaves out the
    // shortest item.
    std::size_t items = named > 1 ? total - shortest - 1 : 0;
    std::size_t label = label_of(d, static_cast<std::uint32_t>(k)).size();
    std::size_t length_with_label = label + (label == 0 || items == 0 ? 0 : 1) + items;
    bool wide = length_with_label > CONNECTIONS_MAX;
    if ((unnamed || wide) && label == 0) {
      std::string code = code_label(d, k);
      d.label_at[k] = static_cast<std::uint32_t>(d.labels.size());
      d.labels.push_back(unique_label(used, "N" + code, code));
      length_with_label = d.labels.back().size() + 1 + items;
      wide = length_with_label > CONNECTIONS_MAX;
    }
    d.wide[k] = wide;
  }
}

} // namespace sigtable::design
