// --simulate STRUCTURE [SETUP] [READINGS]: every net's signature computed from the board's parts in the
// set-up, written as the readings that --learn and --compare take. The run is simulate/'s; this file
// opens the files and writes the lines.
#include "forms/simulateform.h"

#include "board/board.h"
#include "board/netitems.h"
#include "forms/formio.h"
#include "forms/searchio.h"
#include "forms/simulateio.h"
#include "forms/usage.h"
#include "reader/shown.h"
#include "reader/textfile.h"
#include "simulate/simulation.h"

#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace sigtable::forms {

using namespace sigtable::reader;
using namespace sigtable::board;
using namespace sigtable::simulate;
using namespace sigtable::structure;

namespace {

const char SIMULATE_USAGE[] = "Usage: sigtable --simulate STRUCTURE [SETUP] [READINGS]\n";

// The nets that are read: those that hold a pin other than a pin not connected.
std::vector<bool> read_nets(const simulation_layout &layout) {
  const board_record &b = *layout.b;
  std::vector<bool> read(layout.net_count, false);
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    if (b.pin_modes[p] != 'N') {
      read[layout.pin_net[p]] = true;
    }
  }
  return read;
}

std::string why_none(const simulation_layout &layout, const simulation_result &r, std::uint32_t net) {
  const board_record &b = *layout.b;
  switch (r.outcome[net]) {
  case NET_NO_MODEL: {
    std::uint32_t c = r.unmodelled_driver[net];
    std::string maker(field_view(b, b.chips[c]->maker_number));
    return "driven by " + std::string(field_view(b, b.chips[c]->system_number)) +
           (maker.empty() ? "" : " (" + maker + ")") + ", which has no model";
  }
  case NET_UNSETTLED:
    return "it does not settle";
  case NET_FLOATS:
    return "it floats";
  case NET_UNKNOWN:
    return "its level is not known";
  default:
    return "it changes from one window to the next";
  }
}

struct counts {
  std::size_t nets = 0;
  std::size_t signed_nets = 0;
};

// The readings: a line for each pin that has a signature, a comment at the first pin of each net that
// has none.
bool write_readings(FILE *fp, const simulation_layout &layout, const simulation_result &r, counts *c) {
  const board_record &b = *layout.b;
  std::vector<bool> read = read_nets(layout);
  std::vector<bool> told(layout.net_count, false);
  *c = counts{};
  for (std::uint32_t n = 0; n < layout.net_count; ++n) {
    c->nets += read[n] ? 1 : 0;
    c->signed_nets += read[n] && r.outcome[n] == NET_SIGNED ? 1 : 0;
  }
  for (std::uint32_t p = 0; p < b.pins.size(); ++p) {
    std::uint32_t net = layout.pin_net[p];
    if (b.pin_modes[p] == 'N') {
      continue;
    }
    // The file's names may hold control bytes, and the readings often go to the terminal: each is
    // shown as ?.
    std::string line;
    if (r.outcome[net] == NET_SIGNED) {
      line = shown_text(pin_text(b, p) + " " + shown_signature(r.signature[net])) + "\n";
    } else if (!told[net]) {
      told[net] = true;
      std::string label = layout.cut[p] ? std::string() : net_label_of(b, p);
      line = shown_text("# " + pin_text(b, p) + (label.empty() ? "" : " (" + label + ")") +
                        ": no signature: " + why_none(layout, r, net)) +
             "\n";
    }
    if (!line.empty() && std::fwrite(line.data(), 1, line.size(), fp) != line.size()) {
      return false;
    }
  }
  return true;
}

// True when the output NAME is the file INPUT, by any of its names.
bool is_same_file(const char *name, const char *input) {
  if (is_standard_name(name) || is_standard_name(input)) {
    return false;
  }
  struct stat a {};
  struct stat b {};
  return std::strcmp(name, input) == 0 || (stat(name, &a) == 0 && stat(input, &b) == 0 && same_file(a, b));
}

int usage(const char *format, const char *what) {
  complain(format, what);
  std::fputs(SIMULATE_USAGE, stderr);
  return 2;
}

// The faults of TEXTS on B; false after a usage error's diagnostic.
bool read_faults(const board_record &b, const std::vector<const char *> &texts,
                 std::vector<planted_fault> *faults) {
  for (const char *text : texts) {
    planted_fault f;
    std::string why;
    if (!parse_fault(b, text, &f, &why)) {
      complain("--fault %s: %s", quoted_for_message(text).c_str(), why.c_str());
      return false;
    }
    faults->push_back(f);
  }
  return true;
}

// True, after a usage error's diagnostic, when a fault touches the clock's net, which the set-up drives.
bool fault_on_clock(const simulation_layout &layout, const setup &s, const std::vector<planted_fault> &faults,
                    const std::vector<const char *> &texts) {
  for (std::size_t k = 0; k < faults.size(); ++k) {
    const planted_fault &f = faults[k];
    bool on = layout.pin_net[f.pin] == s.clock.net ||
              (f.kind == FAULT_BRIDGE && layout.pin_net[f.other] == s.clock.net);
    if (on) {
      complain("--fault %s: the fault is on the clock's net (%s), which the set-up drives",
               quoted_for_message(texts[k]).c_str(), s.clock.text.c_str());
      return true;
    }
  }
  return false;
}

int simulate(const char *structure_name, const std::string &setup_name, const char *output,
             const char *models, const std::vector<const char *> &fault_texts) {
  structure_file root;
  board_record b;
  if (is_same_file(output, structure_name)) {
    refuse(output, "readings", "is the structure file");
    return 1;
  }
  if (is_same_file(output, setup_name.c_str())) {
    refuse(output, "readings", "is the set-up file");
    return 1;
  }
  if (!load_any_board(structure_name, root, b)) {
    return 1;
  }
  std::vector<planted_fault> faults;
  if (!read_faults(b, fault_texts, &faults)) {
    std::fputs(SIMULATE_USAGE, stderr);
    return 2;
  }
  model_library library;
  if (!load_models(library, models)) {
    return 1;
  }
  // The set-up is read over the board as it is, for the faults to be judged against its clock, then
  // over the faulty board, whose bridges join nets.
  setup s;
  {
    simulation_layout plain = lay_out(b, library, {});
    if (!load_setup(setup_name, plain, &s)) {
      return 1;
    }
    if (fault_on_clock(plain, s, faults, fault_texts)) {
      std::fputs(SIMULATE_USAGE, stderr);
      return 2;
    }
  }
  simulation_layout layout = lay_out(b, library, faults);
  if (!faults.empty() && !load_setup(setup_name, layout, &s)) {
    return 1;
  }
  std::vector<std::vector<unsigned char>> images;
  if (!load_images(setup_name, s, &images)) {
    return 1;
  }
  simulation_result r = simulate_board(layout, s, images);
  if (!r.gated) {
    complain("no gate: %s", r.no_gate.c_str());
    return 1;
  }
  counts c;
  FILE *guard = is_standard_name(structure_name) ? stdin : nullptr;
  if (!write_output(output, guard, "readings", [&](FILE *fp) { return write_readings(fp, layout, r, &c); })) {
    return 1;
  }
  std::size_t none = c.nets - c.signed_nets;
  std::string where = is_standard_name(output) ? std::string("the readings") : quoted_for_message(output);
  if (none == 0) {
    std::fprintf(stderr, "Signatures for %zu of %zu nets.\n", c.signed_nets, c.nets);
  } else {
    std::fprintf(stderr, "Signatures for %zu of %zu nets; %zu %s none (see the comments in %s).\n",
                 c.signed_nets, c.nets, none, none == 1 ? "has" : "have", where.c_str());
  }
  return check_written(0);
}

} // namespace

int run_simulate(int count, char **names, const char *models, const std::vector<const char *> &faults) {
  if (count < 1 || count > 3) {
    std::fputs(SIMULATE_USAGE, stderr);
    return 2;
  }
  const char *structure_name = names[0];
  std::string setup_name = count >= 2 ? std::string(names[1]) : setup_name_for(structure_name);
  if (count < 2 && (is_standard_name(structure_name) || access(setup_name.c_str(), F_OK) != 0)) {
    return usage("no set-up file %s (give it as --simulate STRUCTURE SETUP)",
                 is_standard_name(structure_name) ? "for standard input"
                                                  : quoted_for_message(setup_name.c_str()).c_str());
  }
  const char *output = count == 3 ? names[2] : "-";
  try {
    return simulate(structure_name, setup_name, output, models, faults);
  } catch (const std::bad_alloc &) {
    complain("not enough memory to simulate %s", quoted_for_message(structure_name).c_str());
    return 1;
  }
}

} // namespace sigtable::forms
