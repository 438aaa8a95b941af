// Learns readings into a structure file's bytes: finds each pin's signature where the reader found it,
// and writes the nets' readings there. The readings' source and the bytes' destination are the forms'.
#include "learn/learn.h"

#include "board/netkeys.h"
#include "board/nets.h"
#include "board/readings.h"
#include "reader/chipfile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The bytes of the contents: up to the first end-of-file mark, as the reader reads them.
std::size_t contentsend(byteview bytes) {
  if (bytes.size == 0) {
    return 0;
  }
  const void *mark = std::memchr(bytes.data, CTRL_Z, bytes.size);
  return mark != nullptr ? static_cast<std::size_t>(static_cast<const char *>(mark) - bytes.data)
                         : bytes.size;
}

#ifdef __SSE2__
// The bits set in a block's mask of 16, counted where no instruction for it is assumed: the compiler's
// own count is a call into its library.
int countbits(unsigned v) {
  v = v - ((v >> 1U) & 0x5555U);
  v = (v & 0x3333U) + ((v >> 2U) & 0x3333U);
  v = (v + (v >> 4U)) & 0x0F0FU;
  return static_cast<int>((v + (v >> 8U)) & 0x1FU);
}
#endif

// Moves AT past COUNT line breaks of DATA, or to END when fewer follow; gives back how many were not
// found. Lines are short: the breaks are counted a block at a time rather than looked for one by one.
long skiplines(const char *data, std::size_t &at, std::size_t end, long count) {
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  constexpr std::size_t BLOCK = 16;
  while (count > 0 && at + BLOCK <= end) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
    auto breaks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    const int n = countbits(breaks);
    if (n < count) {
      count -= n;
      at += BLOCK;
      continue;
    }
    for (long k = 1; k < count; ++k) {
      breaks &= breaks - 1;
    }
    at += static_cast<std::size_t>(__builtin_ctz(breaks)) + 1;
    return 0;
  }
#endif
  for (; count > 0 && at < end; ++at) {
    count -= data[at] == '\n' ? 1 : 0;
  }
  return count;
}

// The byte after the mode character on the line that starts at AT: the reader passes over CR bytes to
// it. NO_MODE when the line is empty or the contents end first.
std::size_t modeon(byteview bytes, std::size_t at, std::size_t end) {
  const char *data = bytes.data;
  while (at < end && data[at] == '\r') {
    ++at;
  }
  return at == end || data[at] == '\n' ? NO_MODE : at + 1;
}

// A signature as it stands in a field, without the blanks around it.
std::string fieldsignature(const pin &q) {
  return std::string(fieldview(q.psig));
}

// A view of BYTES, held whole.
learnview wholeview(byteview bytes) {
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
  const learnview &view;
  std::size_t start = 0; // where the bytes shown last stand in the file
  const char *data = nullptr;
  std::size_t len = 0;
};

// The bytes from AT on that V shows at once, at *DATA; 0 at the file's end.
std::size_t bytesat(viewer &v, std::size_t at, const char **data) {
  if (at < v.start || at >= v.start + v.len) {
    v.start = at;
    v.len = v.view(at, &v.data);
  }
  *data = v.data + (at - v.start);
  return v.len - (at - v.start);
}

// Where the signature that starts at FROM ends: at its line's LF, or at the CR before it, which the reader
// leaves out; else at the end-of-file mark or the file's end.
std::size_t signatureend(viewer &v, std::size_t from) {
  std::size_t at = from;
  bool cr = false; // the byte before AT, after FROM, is a CR
  for (;;) {
    const char *data = nullptr;
    const std::size_t n = bytesat(v, at, &data);
    if (n == 0) {
      return at;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (data[i] == '\n') {
        return at + i - (cr ? 1 : 0);
      }
      if (data[i] == CTRL_Z) {
        return at + i;
      }
      cr = data[i] == '\r';
    }
    at += n;
  }
}

// Gives GATHER the bytes from AT up to TO, or to the file's end when TO is NO_MODE; false when it
// stopped, or when the file ends before TO.
template <typename G> bool copyupto(viewer &v, std::size_t at, std::size_t to, G &gather) {
  while (at < to) {
    const char *data = nullptr;
    std::size_t n = bytesat(v, at, &data);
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

std::string readingof(const learning &l, std::uint32_t net) {
  return {l.texts.data() + l.readat[net], l.readlen[net]};
}

// Gives pin Q the reading LEN bytes at TEXT, packed as PACKED, telling when it cannot take it or
// changes. Texts are made only for what is told.
void learnpin(learning &l, std::uint32_t q, const char *text, std::size_t len, std::uint64_t packed) {
  const board &b = *l.b;
  if (l.places.from[q] == NO_MODE) {
    l.notes.push_back({LEARN_NOMODE, sigline(b, q), q, {}, {}});
    return;
  }
  // A pin without a signature is told by the board, without a look at its record.
  if (issigned(b, q)) {
    if (b.pinsigs[q] == packed) {
      return;
    }
    std::string was = fieldsignature(*b.pins[q]);
    if (samesignature(was.data(), was.size(), text, len)) {
      return;
    }
    l.notes.push_back({LEARN_CHANGED, sigline(b, q), q, was, std::string(text, len)});
  }
  l.writes[q] = true;
  ++l.pins;
}

// Gives every pin of NET but those the set-up cuts from it its reading, the LEN bytes at TEXT.
void learnnet(learning &l, std::uint32_t net, const char *text, std::size_t len) {
  const board &b = *l.b;
  // Packed as the board packs signatures: a pin that already has these very bytes is told so without a
  // look at its record, most often out of the cache.
  const std::uint64_t packed = packtext(text, len);
  for (std::uint32_t k = b.netstart[net]; k < b.netstart[net + 1]; ++k) {
    std::uint32_t q = b.netpins[k];
    if (!iscutpin(b, q)) {
      learnpin(l, q, text, len, packed);
    }
  }
}

// Takes the reading LEN bytes at TEXT, from line LINE, of pin P of mode X, into that pin alone.
bool learncut(learning &l, std::uint32_t p, const char *text, std::size_t len, long line) {
  auto found = l.cut.find(p);
  if (found != l.cut.end()) {
    const cutreading &first = found->second;
    if (samesignature(l.texts.data() + first.at, first.len, text, len)) {
      return true;
    }
    l.notes.push_back({LEARN_CONFLICT, line, p, std::string(l.texts.data() + first.at, first.len),
                       std::string(text, len), first.line, p});
    return false;
  }
  l.cut.emplace(
      p, cutreading{static_cast<std::uint32_t>(l.texts.size()), static_cast<unsigned char>(len), line});
  l.texts.insert(l.texts.end(), text, text + len);
  ++l.nets;
  learnpin(l, p, text, len, packtext(text, len));
  return true;
}

} // namespace

long sigline(const board &b, std::uint32_t index) {
  return pinline(b, index) + PIN_LINES - 1;
}

sigplaces findplaces(const board &b, byteview bytes) {
  sigplaces places;
  places.end = contentsend(bytes);
  places.from.reserve(b.pins.size());
  // The pins' lines only grow, so one walk over the bytes finds them all.
  std::size_t at = 0;
  long line = 1;
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    const long want = sigline(b, p);
    if (line < want) {
      const long left = skiplines(bytes.data, at, places.end, want - line);
      line = want - left;
    }
    places.from.push_back(line < want ? NO_MODE : modeon(bytes, at, places.end));
  }
  return places;
}

sigplaces keepplaces(byteview bytes, bigvector<std::size_t> from) {
  sigplaces places;
  places.end = contentsend(bytes);
  places.from = std::move(from);
  return places;
}

sigplace placeof(byteview bytes, const sigplaces &s, std::uint32_t p) {
  const std::size_t from = s.from[p];
  if (from == NO_MODE) {
    return {s.end, s.end, false};
  }
  viewer v{wholeview(bytes)};
  return {from, signatureend(v, from), true};
}

learning startlearning(const board &b, byteview bytes) {
  return startlearning(b, bytes, findplaces(b, bytes));
}

learning startlearning(const board &b, byteview bytes, sigplaces places) {
  learning l;
  l.b = &b;
  l.bytes = bytes;
  l.places = std::move(places);
  const std::size_t nets = netcount(b);
  l.readpin.assign(nets, NOWHERE_ON_BOARD);
  l.readline.assign(nets, 0);
  l.readat.assign(nets, 0);
  l.readlen.assign(nets, 0);
  // Room for every net's reading at once, touched only as they come.
  l.texts.reserve(nets * SIGNATURE_LENGTH);
  l.writes.assign(b.pins.size(), false);
  return l;
}

bool takelearned(learning &l, std::uint32_t p, const char *text, std::size_t len, long line) {
  if (len > SIGNATURE_LENGTH) {
    l.notes.push_back({LEARN_TOOLONG, line, p, {}, std::string(text, len)});
    return false;
  }
  readingkind kind = readingkindof(text, len);
  if (kind != READING_SIGNATURE) {
    learnkind note = kind == READING_CONTROL  ? LEARN_CONTROL
                     : kind == READING_NOGATE ? LEARN_NOGATE
                                              : LEARN_FOREIGN;
    l.notes.push_back({note, line, p, {}, std::string(text, len)});
    return false;
  }
  if (iscutpin(*l.b, p)) {
    return learncut(l, p, text, len, line);
  }
  const std::uint32_t net = l.b->netof[p];
  if (l.readpin[net] != NOWHERE_ON_BOARD) {
    if (samesignature(l.texts.data() + l.readat[net], l.readlen[net], text, len)) {
      return true;
    }
    l.notes.push_back({LEARN_CONFLICT, line, p, readingof(l, net), std::string(text, len), l.readline[net],
                       l.readpin[net]});
    return false;
  }
  l.readpin[net] = p;
  l.readline[net] = line;
  l.readat[net] = static_cast<std::uint32_t>(l.texts.size());
  l.readlen[net] = static_cast<unsigned char>(len);
  l.texts.insert(l.texts.end(), text, text + len);
  ++l.nets;
  learnnet(l, net, text, len);
  return true;
}

bool putlearned(const learning &l, const learnput &put) {
  return putlearned(l, wholeview(l.bytes), put);
}

bool putlearned(const learning &l, const learnview &view, const learnput &put) {
  // Gathered into blocks of this size: a signature and the line ends around it are a few bytes each,
  // and a call per piece cost more than the copy.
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
    const std::uint32_t net = l.b->netof[q];
    std::size_t at = l.readat[net];
    std::size_t len = l.readlen[net];
    // A pin of mode X has its own.
    if (iscutpin(*l.b, q)) {
      const cutreading &own = l.cut.at(q);
      at = own.at;
      len = own.len;
    }
    if (!copyupto(v, kept, from, gather) || !gather(l.texts.data() + at, len)) {
      return false;
    }
    kept = signatureend(v, from);
  }
  return copyupto(v, kept, NO_MODE, gather) && (used == 0 || put(block.data(), used));
}

std::vector<std::uint32_t> walkorder(const board &b) {
  const std::size_t nets = netcount(b);
  std::vector<bool> signedorasked(nets, false);
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    if (issigned(b, p) && !iscutpin(b, p)) {
      signedorasked[b.netof[p]] = true;
    }
  }
  std::vector<std::uint32_t> order;
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    const unsigned char mode = b.pinmodes[p];
    // A pin that the set-up cuts from its net is read on its own.
    if (mode == 'X' && !issigned(b, p)) {
      order.push_back(p);
    } else if ((mode == 'O' || mode == 'I' || mode == 'B') && !signedorasked[b.netof[p]]) {
      signedorasked[b.netof[p]] = true;
      order.push_back(p);
    }
  }
  return order;
}

bool connects_nothing(const board &b, std::uint32_t p) {
  const std::uint32_t net = b.netof[p];
  return b.netstart[net + 1] - b.netstart[net] == 1 && !b.netleaves[net];
}

std::size_t unconnected_last(const board &b, std::vector<std::uint32_t> &order) {
  auto connected = [&b](std::uint32_t p) { return iscutpin(b, p) || !connects_nothing(b, p); };
  auto end = std::stable_partition(order.begin(), order.end(), connected);
  return static_cast<std::size_t>(order.end() - end);
}
