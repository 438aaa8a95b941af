// The set-up file's directives read one per line, each net found on the board.
#include "simulate/setup.h"

#include "board/board.h"
#include "board/netkeys.h"
#include "simulate/modelexpr.h"

namespace sigtable::simulate {

using namespace sigtable::board;

namespace {

// A line's words before its comment.
std::vector<std::string> words_of(std::string_view line) {
  // With no '#', find gives npos and substr takes the whole line; a '#' inside a word cuts that
  // word short too.
  return model_text::blank_words(line.substr(0, line.find('#')));
}

// The state that the directive readers share for one file: they append to OUT as they go, and LINE
// and WORDS are replaced for each line read.
struct setup_reading {
  const simulation_layout &layout;
  setup &out;
  long line = 0;
  std::vector<std::string> words;
  std::vector<long> driven_at; // of each net, the line that drives it, 0 for none
  setup_fault fault;
};

// Always gives back false, so that a reader can record its fault under the current line and leave
// in one statement.
bool fail(setup_reading &r, const std::string &message) {
  r.fault = setup_fault{r.line, message};
  return false;
}

bool net_of(setup_reading &r, const std::string &word, std::uint32_t *net) {
  *net = named_net(r.layout, word);
  if (*net == NOWHERE_ON_BOARD) {
    return fail(r, "no pin " + word + " and no net named " + word + " on the board");
  }
  return true;
}

// A net that a planted bridge joins may take two of the set-up's stimuli, which the run joins by the
// bridge's rule; the same set-up, read over the board without faults, has already refused a net driven
// twice.
bool drives(setup_reading &r, std::uint32_t net, const std::string &word) {
  // Lines are numbered from 1, so 0 is free to mean undriven. The same net twice on one line, as
  // in "high A A", is refused as well.
  if (r.driven_at[net] != 0 && !r.layout.wired_and[net]) {
    return fail(r, "the net of " + word + " is driven twice (line " + std::to_string(r.driven_at[net]) +
                       " drives it too)");
  }
  r.driven_at[net] = r.line;
  return true;
}

// LEAST and MOST count the directive's own word. words[0] is there because read_setup passes over
// lines without words.
bool count_words(setup_reading &r, std::size_t least, std::size_t most) {
  const std::string &head = r.words[0];
  if (r.words.size() < least) {
    return fail(r, head + " needs more words");
  }
  if (r.words.size() > most) {
    return fail(r, "'" + r.words[most] + "': one word too many for " + head);
  }
  return true;
}

// Reads "HEAD NET SENSE"; LEVEL picks the pair of senses allowed, high or low instead of rising or
// falling. GIVEN is set only once the whole line holds, and lead.line then serves the message
// about a second one.
bool lead(setup_reading &r, setup_lead &lead, bool level, bool *given) {
  const std::string &head = r.words[0];
  if (!count_words(r, 3, 3)) {
    return false;
  }
  if (*given) {
    return fail(r, head + " is given twice (line " + std::to_string(lead.line) + ")");
  }
  const std::string &sense = r.words[2];
  const char *yes = level ? "high" : "rising";
  const char *no = level ? "low" : "falling";
  if (sense != yes && sense != no) {
    return fail(r, "'" + sense + "': " + head + " is " + yes + " or " + no);
  }
  if (!net_of(r, r.words[1], &lead.net)) {
    return false;
  }
  lead.rising = sense == yes;
  lead.text = r.words[1];
  lead.line = r.line;
  *given = true;
  return true;
}

bool held(setup_reading &r) {
  // The largest size_t means no upper limit: one line may hold any number of nets.
  if (!count_words(r, 2, ~std::size_t{0})) {
    return false;
  }
  std::uint8_t level = r.words[0] == "high" ? LEVEL_HIGH : LEVEL_LOW;
  for (std::size_t k = 1; k < r.words.size(); ++k) {
    std::uint32_t net = 0;
    if (!net_of(r, r.words[k], &net) || !drives(r, net, r.words[k])) {
      return false;
    }
    r.out.held.emplace_back(net, level);
    r.out.held_text.push_back(r.words[k] + " " + r.words[0]);
  }
  return true;
}

bool parse_every(setup_reading &r, const std::string &word, std::uint64_t *every) {
  std::uint64_t n = 0;
  for (char c : word) {
    // The bound is tested before the multiplication, so n stays below about 1.1e13 and cannot
    // overflow, however many digits the word has.
    if (c < '0' || c > '9' || n > (std::uint64_t{1} << 40U)) {
      return fail(r, "'" + word + "': every takes a number of clocks");
    }
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Zero is refused because the run divides the step by this number.
  if (word.empty() || n == 0) {
    return fail(r, "'" + word + "': every takes a number of clocks from 1");
  }
  *every = n;
  return true;
}

bool counter(setup_reading &r) {
  setup_count count;
  std::size_t last = r.words.size();
  // "count A B every 4" has five words: words[3] is "every", so last drops from 5 to 3 and the
  // loop below reads only A and B. "count every 4" drops to 1 and is refused for want of nets.
  if (last >= 3 && r.words[last - 2] == "every") {
    if (!parse_every(r, r.words[last - 1], &count.every)) {
      return false;
    }
    last -= 2;
  }
  if (last < 2) {
    return fail(r, "count needs its nets, the lowest bit first");
  }
  // The run takes bit N by shifting a 64-bit value right by N, so N must stay below 64. With 65
  // nets last is 66, and words[65] is the first net too many.
  if (last - 1 > 64) {
    return fail(r, "'" + r.words[65] + "': a count has at most 64 nets");
  }
  for (std::size_t k = 1; k < last; ++k) {
    std::uint32_t net = 0;
    if (r.words[k] == "every") {
      return fail(r, "'every' is followed by its number and ends the line");
    }
    // A bit that no net of the board carries, such as an address line that the file leaves out.
    if (r.words[k] == "-") {
      // The place is kept so that later nets keep their weight: in "count A - B", B is bit 2.
      // Nothing is marked as driven.
      count.nets.push_back(NOWHERE_ON_BOARD);
      continue;
    }
    if (!net_of(r, r.words[k], &net) || !drives(r, net, r.words[k])) {
      return false;
    }
    count.nets.push_back(net);
  }
  r.out.counts.push_back(std::move(count));
  return true;
}

bool pattern(setup_reading &r) {
  if (!count_words(r, 3, 3)) {
    return false;
  }
  setup_pattern p;
  for (char c : r.words[2]) {
    if (c != '0' && c != '1') {
      return fail(r, "'" + r.words[2] + "': a pattern is written with 0 and 1");
    }
    p.bits.push_back(static_cast<std::uint8_t>(c - '0'));
  }
  // The net must be found before drives may use it as an index; the short circuit keeps that
  // order.
  if (!net_of(r, r.words[1], &p.net) || !drives(r, p.net, r.words[1])) {
    return false;
  }
  r.out.patterns.push_back(std::move(p));
  return true;
}

bool rom(setup_reading &r) {
  if (!count_words(r, 3, 3)) {
    return false;
  }
  const board_record &b = *r.layout.b;
  std::uint32_t c = find_chip(b, r.words[1].data(), r.words[1].size());
  if (c == NOWHERE_ON_BOARD) {
    return fail(r, "no chip " + r.words[1] + " on the board");
  }
  const model *m = r.layout.chip_model[c];
  // The null test comes first, as a chip without a model has no rom_width to look at.
  if (m == nullptr || m->rom_width == 0) {
    return fail(r, r.words[1] + " is no memory that holds an image" +
                       (m == nullptr ? std::string(" (it has no model)") : std::string()));
  }
  for (const setup_rom &other : r.out.roms) {
    if (other.chip == c) {
      return fail(r,
                  "the image of " + r.words[1] + " is given twice (line " + std::to_string(other.line) + ")");
    }
  }
  // The order matters: the run takes images[r] for roms[r], so the images must be loaded in this
  // same order.
  r.out.roms.push_back(setup_rom{c, r.words[2], r.line});
  return true;
}

struct given {
  bool clock = false;
  bool start = false;
  bool stop = false;
  bool qualify = false;
};

bool directive(setup_reading &r, given &g) {
  const std::string &head = r.words[0];
  if (head == "clock") {
    // The clock is the one lead that also drives its net, so no other stimulus may take it unless
    // the net is wired-and. Start, stop and qualifier only watch theirs, which may be driven or
    // not.
    return lead(r, r.out.clock, false, &g.clock) && drives(r, r.out.clock.net, r.words[1]);
  }
  if (head == "start") {
    return lead(r, r.out.start, false, &g.start);
  }
  if (head == "stop") {
    return lead(r, r.out.stop, false, &g.stop);
  }
  if (head == "qualify") {
    return lead(r, r.out.qualify, true, &g.qualify);
  }
  if (head == "high" || head == "low") {
    return held(r);
  }
  if (head == "count") {
    return counter(r);
  }
  if (head == "pattern") {
    return pattern(r);
  }
  if (head == "rom") {
    return rom(r);
  }
  return fail(r, "unknown directive '" + head + "'");
}

} // namespace

// OUT is emptied first and filled while reading, so after a false return it may hold part of a
// set-up. FAULT is written only on failure.
bool read_setup(std::string_view text, const simulation_layout &layout, setup *out, setup_fault *fault) {
  *out = setup{};
  setup_reading r{layout, *out, 0, {}, std::vector<long>(layout.net_count, 0), {}};
  given g;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end;
    r.words = words_of(text.substr(at, end - at));
    // Steps over the newline; on a last line without one this passes the end of the text and ends
    // the loop.
    at = end + 1;
    // Counted before the line is read, and for blank and comment lines too, so that faults name
    // the line as an editor shows it.
    ++r.line;
    if (!r.words.empty() && !directive(r, g)) {
      *fault = r.fault;
      return false;
    }
  }
  const char *missing = !g.clock ? "clock" : !g.start ? "start" : !g.stop ? "stop" : nullptr;
  if (missing != nullptr) {
    *fault = setup_fault{0, std::string("no ") + missing + " (" + missing + " NET rising|falling)"};
    return false;
  }
  out->qualified = g.qualify;
  return true;
}

std::string setup_summary(const setup &s) {
  auto edge = [](const setup_lead &l) { return l.text + (l.rising ? " rising" : " falling"); };
  std::string line = "clock " + edge(s.clock) + ", start " + edge(s.start) + ", stop " + edge(s.stop);
  if (s.qualified) {
    line += ", qualifier " + s.qualify.text + (s.qualify.rising ? " high" : " low");
  }
  return line;
}

} // namespace sigtable::simulate
