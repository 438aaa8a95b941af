// Learns readings into a structure file's bytes: finds each pin's signature where the reader found it,
// and writes the nets' readings there. The readings' source and the bytes' destination are the forms'.
#include "learn/learn.h"

#include "board/board.h"
#include "board/netkeys.h"
#include "board/readings.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sigtable::learn {

using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::reader;

namespace {

// The bytes of the contents: up to the first end-of-file mark, as the reader reads them.
std::size_t contents_end(byte_view bytes) {
  if (bytes.size == 0) {
    return 0;
  }
  const void *mark = std::memchr(bytes.data, CONTROL_Z, bytes.size);
  return mark != nullptr ? static_cast<std::size_t>(static_cast<const char *>(mark) - bytes.data)
                         : bytes.size;
}

// Moves AT past COUNT line breaks of DATA, or to END when fewer follow; gives back how many were not
// found. Only a file whose signatures' lines the reader mended is walked so.
long skip_lines(const char *data, std::size_t &at, std::size_t end, long count) {
  for (; count > 0 && at < end; ++at) {
    count -= data[at] == '\n' ? 1 : 0;
  }
  return count;
}

// The byte after the mode character on the line that starts at AT: the reader passes over CR bytes to
// it. NO_MODE when the line is empty or the contents end first.
std::size_t mode_on_line(byte_view bytes, std::size_t at, std::size_t end) {
  const char *data = bytes.data;
  while (at < end && data[at] == '\r') {
    ++at;
  }
  return at == end || data[at] == '\n' ? NO_MODE : at + 1;
}

// A signature as it stands in a field, without the blanks around it.
std::string field_signature(const board_record &b, const pin &q) {
  return std::string(field_view(b, q.signature));
}

// A view of BYTES, held whole.
file_bytes_view whole_view(byte_view bytes) {
  return [bytes](std::size_t at, const char **data) {
    if (at >= bytes.size) {
      return std::size_t{0};
    }
    *data = bytes.data + at;
    return bytes.size - at;
  };
}

// A file's bytes through its view, asked for again only past the bytes that it showed last.
struct viewer {
  const file_bytes_view &view;
  std::size_t start = 0; // where the bytes shown last stand in the file
  const char *data = nullptr;
  std::size_t length = 0;
};

// The bytes from AT on that V shows at once, at *DATA; 0 at the file's end.
std::size_t bytes_at(viewer &v, std::size_t at, const char **data) {
  if (at < v.start || at >= v.start + v.length) {
    v.start = at;
    v.length = v.view(at, &v.data);
  }
  *data = v.data + (at - v.start);
  return v.length - (at - v.start);
}

// Where the signature that starts at FROM ends: at its line's LF, or at the CR before it, which the reader
// leaves out; else at the end-of-file mark or the file's end.
std::size_t signature_end(viewer &v, std::size_t from) {
  std::size_t at = from;
  bool cr = false; // the byte before AT, after FROM, is a CR
  for (;;) {
    const char *data = nullptr;
    const std::size_t n = bytes_at(v, at, &data);
    if (n == 0) {
      return at;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (data[i] == '\n') {
        return at + i - (cr ? 1 : 0);
      }
      if (data[i] == CONTROL_Z) {
        return at + i;
      }
      cr = data[i] == '\r';
    }
    at += n;
  }
}

// Gives GATHER the bytes from AT up to TO, or to the file's end when TO is NO_MODE; false when it
// stopped, or when the file ends before TO.
template <typename G> bool copy_up_to(viewer &v, std::size_t at, std::size_t to, G &gather) {
  while (at < to) {
    const char *data = nullptr;
    std::size_t n = bytes_at(v, at, &data);
    if (n == 0) {
      return to == NO_MODE;
    }
    n = to - at < n ? to - at : n;
    if (!gather(data, n)) {
      return false;
    }
    at += n;
  }
  return true;
}

std::string reading_of(const learning &l, std::uint32_t net) {
  return {l.texts.data() + l.reading_start[net], l.reading_length[net]};
}

// Gives pin Q the reading LEN bytes at TEXT, packed as PACKED, telling when it cannot take it or
// changes. Texts are made only for what is told.
void learn_pin(learning &l, std::uint32_t q, const char *text, std::size_t len, std::uint64_t packed) {
  const board_record &b = *l.b;
  if (l.places.from[q] == NO_MODE) {
    l.notes.push_back({LEARN_NO_MODE, signature_line(b, q), q, {}, {}});
    return;
  }
  // A pin without a signature is told by the board, without a look at its record.
  if (has_signature(b, q)) {
    if (b.pin_signatures[q] == packed) {
      return;
    }
    std::string was = field_signature(b, *b.pins[q]);
    if (same_signature(was.data(), was.size(), text, len)) {
      return;
    }
    l.notes.push_back({LEARN_CHANGED, signature_line(b, q), q, was, std::string(text, len)});
  }
  l.writes[q] = true;
  ++l.pins;
}

// Gives every pin of NET but those the set-up cuts from it its reading, the LEN bytes at TEXT.
void learn_net(learning &l, std::uint32_t net, const char *text, std::size_t len) {
  const board_record &b = *l.b;
  // Packed as the board packs signatures: a pin that already has these very bytes is told so without a
  // look at its record, most often out of the cache.
  const std::uint64_t packed = pack_text(text, len);
  for (std::uint32_t k = b.net_start[net]; k < b.net_start[net + 1]; ++k) {
    std::uint32_t q = b.net_pins[k];
    if (!is_cut_pin(b, q)) {
      learn_pin(l, q, text, len, packed);
    }
  }
}

// Takes the reading LEN bytes at TEXT, from line LINE, of pin P of mode X, into that pin alone.
bool learn_cut(learning &l, std::uint32_t p, const char *text, std::size_t len, long line) {
  auto found = l.cut.find(p);
  if (found != l.cut.end()) {
    const cut_reading &first = found->second;
    if (same_signature(l.texts.data() + first.at, first.length, text, len)) {
      return true;
    }
    l.notes.push_back({LEARN_CONFLICT, line, p, std::string(l.texts.data() + first.at, first.length),
                       std::string(text, len), first.line, p});
    return false;
  }
  l.cut.emplace(
      p, cut_reading{static_cast<std::uint32_t>(l.texts.size()), static_cast<unsigned char>(len), line});
  l.texts.insert(l.texts.end(), text, text + len);
  ++l.nets;
  learn_pin(l, p, text, len, pack_text(text, len));
  return true;
}

} // namespace

long signature_line(const board_record &b, std::uint32_t index) {
  return pin_line(b, index) + PIN_LINES - 1;
}

signature_places find_places(const board_record &b, byte_view bytes) {
  signature_places places;
  places.end = contents_end(bytes);
  places.from.reserve(b.pins.size());
  // The pins' lines only grow, so one walk over the bytes finds them all.
  std::size_t at = 0;
  long line = 1;
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    const long want = signature_line(b, p);
    if (line < want) {
      const long left = skip_lines(bytes.data, at, places.end, want - line);
      line = want - left;
    }
    places.from.push_back(line < want ? NO_MODE : mode_on_line(bytes, at, places.end));
  }
  return places;
}

signature_places keep_places(const board_record &b, byte_view bytes) {
  signature_places places;
  places.end = contents_end(bytes);
  places.from.reserve(b.pins.size());
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    const pin &q = *b.pins[p];
    // A mode of NUL is told from a file that ends before its mode only by the bytes themselves.
    if (q.mode == 0 || !is_in_file(*b.file, q.signature)) {
      return find_places(b, bytes);
    }
    places.from.push_back(q.mode == '\n' ? NO_MODE : q.signature.at);
  }
  return places;
}

signature_place place_of(byte_view bytes, const signature_places &s, std::uint32_t p) {
  const std::size_t from = s.from[p];
  if (from == NO_MODE) {
    return {s.end, s.end, false};
  }
  viewer v{whole_view(bytes)};
  return {from, signature_end(v, from), true};
}

learning start_learning(const board_record &b, byte_view bytes) {
  return start_learning(b, bytes, find_places(b, bytes));
}

learning start_learning(const board_record &b, byte_view bytes, signature_places places) {
  learning l;
  l.b = &b;
  l.bytes = bytes;
  l.places = std::move(places);
  const std::size_t nets = net_count(b);
  l.reading_pin.assign(nets, NOWHERE_ON_BOARD);
  l.reading_line.assign(nets, 0);
  l.reading_start.assign(nets, 0);
  l.reading_length.assign(nets, 0);
  // Space for every net's reading is reserved at once; its pages are touched only as the readings come.
  l.texts.reserve(nets * SIGNATURE_LENGTH);
  l.writes.assign(b.pins.size(), false);
  return l;
}

bool take_learned(learning &l, std::uint32_t p, const char *text, std::size_t length, long line) {
  if (length > SIGNATURE_LENGTH) {
    l.notes.push_back({LEARN_TOO_LONG, line, p, {}, std::string(text, length)});
    return false;
  }
  reading_kind kind = reading_kind_of(text, length);
  if (kind != READING_SIGNATURE) {
    learn_note_kind note = kind == READING_CONTROL   ? LEARN_CONTROL
                           : kind == READING_NO_GATE ? LEARN_NO_GATE
                                                     : LEARN_FOREIGN;
    l.notes.push_back({note, line, p, {}, std::string(text, length)});
    return false;
  }
  if (is_cut_pin(*l.b, p)) {
    return learn_cut(l, p, text, length, line);
  }
  const std::uint32_t net = l.b->net_of[p];
  if (l.reading_pin[net] != NOWHERE_ON_BOARD) {
    if (same_signature(l.texts.data() + l.reading_start[net], l.reading_length[net], text, length)) {
      return true;
    }
    l.notes.push_back({LEARN_CONFLICT, line, p, reading_of(l, net), std::string(text, length),
                       l.reading_line[net], l.reading_pin[net]});
    return false;
  }
  l.reading_pin[net] = p;
  l.reading_line[net] = line;
  l.reading_start[net] = static_cast<std::uint32_t>(l.texts.size());
  l.reading_length[net] = static_cast<unsigned char>(length);
  l.texts.insert(l.texts.end(), text, text + length);
  ++l.nets;
  learn_net(l, net, text, length);
  return true;
}

bool put_learned(const learning &l, const learned_bytes_sink &put) {
  return put_learned(l, whole_view(l.bytes), put);
}

bool put_learned(const learning &l, const file_bytes_view &view, const learned_bytes_sink &put) {
  // Gathered into blocks of this size: a signature and the line ends around it are a few bytes each,
  // and a call per piece costs more than the copy.
  constexpr std::size_t BLOCK = std::size_t{1} << 16;
  std::vector<char> block(BLOCK);
  std::size_t used = 0;
  auto gather = [&](const char *text, std::size_t len) {
    if (used + len > BLOCK) {
      if (!put(block.data(), used)) {
        return false;
      }
      used = 0;
      if (len > BLOCK) {
        return put(text, len);
      }
    }
    if (len > 0) { // an empty file's bytes may stand nowhere
      std::memcpy(block.data() + used, text, len);
      used += len;
    }
    return true;
  };
  viewer v{view};
  std::size_t kept = 0;
  for (std::uint32_t q = 0; q < l.writes.size(); ++q) {
    if (!l.writes[q]) {
      continue;
    }
    const std::size_t from = l.places.from[q];
    const std::uint32_t net = l.b->net_of[q];
    std::size_t at = l.reading_start[net];
    std::size_t len = l.reading_length[net];
    // A pin of mode X has its own.
    if (is_cut_pin(*l.b, q)) {
      const cut_reading &own = l.cut.at(q);
      at = own.at;
      len = own.length;
    }
    if (!copy_up_to(v, kept, from, gather) || !gather(l.texts.data() + at, len)) {
      return false;
    }
    kept = signature_end(v, from);
  }
  return copy_up_to(v, kept, NO_MODE, gather) && (used == 0 || put(block.data(), used));
}

std::vector<std::uint32_t> walk_order(const board_record &b) {
  const std::size_t nets = net_count(b);
  std::vector<bool> signed_or_asked(nets, false);
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    if (has_signature(b, p) && !is_cut_pin(b, p)) {
      signed_or_asked[b.net_of[p]] = true;
    }
  }
  std::vector<std::uint32_t> order;
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    const unsigned char mode = b.pin_modes[p];
    // A pin that the set-up cuts from its net is read on its own.
    if (mode == 'X' && !has_signature(b, p)) {
      order.push_back(p);
    } else if ((mode == 'O' || mode == 'I' || mode == 'B') && !signed_or_asked[b.net_of[p]]) {
      signed_or_asked[b.net_of[p]] = true;
      order.push_back(p);
    }
  }
  return order;
}

bool connects_nothing(const board_record &b, std::uint32_t p) {
  const std::uint32_t net = b.net_of[p];
  return b.net_start[net + 1] - b.net_start[net] == 1 && !b.net_names_leaf[net];
}

std::size_t unconnected_last(const board_record &b, std::vector<std::uint32_t> &order) {
  auto connected = [&b](std::uint32_t p) { return is_cut_pin(b, p) || !connects_nothing(b, p); };
  auto end = std::stable_partition(order.begin(), order.end(), connected);
  return static_cast<std::size_t>(order.end() - end);
}

} // namespace sigtable::learn
