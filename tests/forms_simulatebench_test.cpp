// The bench built from the simulation: every stuck output, open input and bridge of neighbouring pins
// of the example board, the bus board and a KiCad demo board, each planted with --fault, and --compare
// walked from its own "Read next:" over the faulty board's readings, one at a time, to a verdict that
// must name the fault. Prints the readings each board took, for bench/run.
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string DEMOS = "/usr/share/kicad/demos";

// What a pin reads at the bench where the faulty board's readings have no line for it (a floating
// input, a level not known, a net that changes or does not settle): the analyser shows no steady
// signature there, and the technician writes down the one it shows, which is none that the good board
// reads anywhere, and not the same at two pins.
struct unsteady {
  std::map<std::string, std::string> given;
  std::vector<std::string> taken;
  explicit unsteady(const std::map<std::string, std::string> &good) {
    for (const auto &reading : good) {
      taken.push_back(reading.second);
    }
  }
  std::string at(const std::string &label) {
    auto known = given.find(label);
    if (known != given.end()) {
      return known->second;
    }
    const char *digits = "0123456789ACFHPU";
    for (unsigned n = 0x9000 + static_cast<unsigned>(given.size());; ++n) {
      std::string signature;
      for (int shift = 12; shift >= 0; shift -= 4) {
        signature += digits[(n >> shift) & 15U];
      }
      if (std::find(taken.begin(), taken.end(), signature) == taken.end()) {
        taken.push_back(signature);
        return given[label] = signature;
      }
    }
  }
};

struct pin {
  std::string label; // U1.3
  std::string chip;
  int number = 0;
  char mode = 'N';
  std::vector<std::string> others; // the other points of its net, as its connections line lists them
};

// The pins of a structure file, in file order: a group of five lines that begins with a number is a
// pin, four lines that do not are a chip; a $ before the chip's number parts it from the one before.
std::vector<pin> pins_of(const std::string &structure) {
  std::vector<std::string> lines;
  std::istringstream in(structure);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  std::vector<pin> pins;
  std::string chip;
  for (std::size_t at = 0; at + 4 < lines.size() + 1;) {
    const std::string &first = lines[at];
    bool number = !first.empty() && first.find_first_not_of("0123456789") == std::string::npos;
    if (number && !chip.empty() && at + 4 < lines.size()) {
      pin p;
      p.chip = chip;
      p.number = std::stoi(first);
      p.label = chip;
      p.label.append(".").append(first);
      p.mode = lines[at + 4].empty() ? 'N' : lines[at + 4][0];
      std::string connections = lines[at + 3];
      for (char &c : connections) {
        c = c == ',' ? ' ' : c;
      }
      std::istringstream words(connections);
      for (std::string word; words >> word;) {
        p.others.push_back(word);
      }
      pins.push_back(p);
      at += 5;
    } else {
      chip = !first.empty() && first[0] == '$' ? first.substr(1) : first;
      at += 4;
    }
  }
  return pins;
}

// STRUCTURE with every pin's signature taken off, its mode kept: the example files carry signatures
// worked out by hand, which a net the simulation gives none would keep through --learn.
std::string unsigned_structure(const std::string &structure) {
  std::istringstream in(structure);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  std::string out;
  bool chip = false;
  for (std::size_t at = 0; at < lines.size();) {
    const std::string &first = lines[at];
    bool number = !first.empty() && first.find_first_not_of("0123456789") == std::string::npos;
    std::size_t size = number && chip ? 5 : 4;
    for (std::size_t k = 0; k < size && at + k < lines.size(); ++k) {
      std::string line = lines[at + k];
      bool mode = size == 5 && k == 4;
      out += (mode ? line.substr(0, 1) : line) + "\n";
    }
    chip = true;
    at += size;
  }
  return out;
}

// PIN SIGNATURE lines of a readings file, by pin.
std::map<std::string, std::string> readings_of(const std::string &text) {
  std::map<std::string, std::string> got;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string label;
    std::string signature;
    if (line.empty() || line[0] == '#' || !(words >> label >> signature)) {
      continue;
    }
    got[label] = signature;
  }
  return got;
}

// A fault to plant: KIND s (the output PIN stuck at LEVEL), o (the input PIN open) or b (PIN bridged to
// the next pin of its package, OTHER).
struct planted {
  char kind = 's';
  std::size_t pin = 0;
  std::size_t other = 0;
  std::string level;
};

struct bench_board {
  const char *name;
  std::string structure; // the file's text
  std::string setup;     // the set-up file's path
  std::string rom;       // a ROM image beside the set-up, or empty
};

std::string read_text(const std::string &path) {
  return file_exists(path) ? read_file(path) : std::string();
}

std::vector<bench_board> boards() {
  std::string examples = SIGTABLE_EXAMPLES;
  std::vector<bench_board> all = {
      {"ExampleBoard", read_text(examples + "/board.txt"), examples + "/board.setup", ""},
      {"SondeXilinx", "", std::string(SIGTABLE_DATA) + "/simulate/sonde.setup", ""},
  };
  // A window of the bus board is 131,072 clocks, seconds a fault under the sanitizers: there the two
  // small boards are enough.
#ifndef SIGTABLE_UNDER_SANITIZER
  all.push_back({"BusBoard", read_text(examples + "/busboard.txt"), examples + "/busboard.setup",
                 examples + "/busboard.rom"});
#endif
  return all;
}

// Every fault of KIND that the bench plants on PINS: each output stuck low and high, each input open,
// each pair of neighbouring pins of one package bridged; supplies, pins not connected, pins the set-up
// cuts and pins it names itself (SETUP's words: the jig's clip is on that very pin) left out, as is
// the net of the analyser's start or stop stuck, which never opens the gate (and takes the simulation
// all its clocks to say so).
std::vector<planted> faults_of(const std::vector<pin> &pins, char kind, const std::string &setup) {
  std::vector<planted> faults;
  std::istringstream in(setup);
  std::vector<std::string> held;
  std::vector<std::string> gate;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    held.push_back(first);
    for (std::string word; words >> word;) {
      held.push_back(word);
      if (first == "start" || first == "stop") {
        gate.push_back(word);
      }
    }
  }
  auto on_gate = [&gate](const pin &q) {
    bool on = false;
    for (const std::string &net : gate) {
      on = on || net == q.label || std::find(q.others.begin(), q.others.end(), net) != q.others.end();
    }
    return on;
  };
  auto usable = [](const pin &q) { return q.mode == 'O' || q.mode == 'I' || q.mode == 'B'; };
  for (std::size_t i = 0; i < pins.size(); ++i) {
    const pin &p = pins[i];
    if (kind == 's' && (p.mode == 'O' || p.mode == 'B') && !on_gate(p)) {
      for (const char *level : {"low", "high"}) {
        faults.push_back({'s', i, i, level});
      }
    } else if (kind == 'o' && p.mode == 'I' && std::find(held.begin(), held.end(), p.label) == held.end()) {
      faults.push_back({'o', i, i, ""});
    } else if (kind == 'b' && i + 1 < pins.size() && pins[i + 1].chip == p.chip &&
               pins[i + 1].number == p.number + 1 && usable(p) && usable(pins[i + 1])) {
      faults.push_back({'b', i, i + 1, ""});
    }
  }
  return faults;
}

std::string fault_text(const std::vector<pin> &pins, const planted &f) {
  return f.kind == 's'   ? pins[f.pin].label + "=" + f.level
         : f.kind == 'o' ? pins[f.pin].label + "=open"
                         : pins[f.pin].label + "+" + pins[f.other].label;
}

struct bench {
  temporary_folder dir;
  run_result run(const std::vector<std::string> &args) const {
    std::vector<std::string> all{SIGTABLE_BIN};
    all.insert(all.end(), args.begin(), args.end());
    return run_binary(dir.path, "", 60, all);
  }
};

struct walked {
  std::string out;
  int status = 0;
  int readings = 0;
};

// --compare walked from its own "Read next:" with the readings BAD gives, one at a time.
walked walk(const bench &b, const std::map<std::string, std::string> &bad, unsteady &none) {
  walked w;
  std::string taken;
  for (int asked = 0; asked < 300; ++asked) {
    write_file(b.dir.at("r.txt"), taken);
    run_result r = b.run({"--compare", "board.txt", "r.txt"});
    w.out = r.out;
    w.status = r.status;
    std::string next = next_pin_to_read(r.out);
    if (next.empty()) {
      break;
    }
    auto reading = bad.find(next);
    taken += next + " " + (reading == bad.end() ? none.at(next) : reading->second) + "\n";
    ++w.readings;
  }
  return w;
}

// The verdict's lines: from the last "Suspect: " or "The set-up is wrong" on.
std::string verdict_of(const std::string &out) {
  for (const char *mark : {"Suspect: ", "The set-up is wrong", "Every output reads right"}) {
    std::size_t at = out.rfind(mark);
    if (at != std::string::npos) {
      return out.substr(at);
    }
  }
  return out;
}

// Whether VERDICT names WHAT as a whole word (U1 is not U10 nor U1.3, U1.3 is not U1.30).
bool names(const std::string &verdict, const std::string &what) {
  auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.'; };
  for (std::size_t at = verdict.find(what); at != std::string::npos; at = verdict.find(what, at + 1)) {
    std::size_t end = at + what.size();
    bool after = end < verdict.size() && part(verdict[end]) &&
                 !(verdict[end] == '.' &&
                   (end + 1 == verdict.size() || verdict[end + 1] == ' ' || verdict[end + 1] == '\n'));
    if (!after && (at == 0 || !part(verdict[at - 1]))) {
      return true;
    }
  }
  return false;
}

// Whether VERDICT names one of the points of PIN's net: the pin or one of its connections.
bool names_net(const std::string &verdict, const pin &p) {
  bool any = names(verdict, p.label);
  for (const std::string &other : p.others) {
    any = any || names(verdict, other);
  }
  return any;
}

// Whether PIN's net has another pin on the board to read it at.
bool read_elsewhere(const std::vector<pin> &pins, const pin &p) {
  for (const pin &q : pins) {
    if (&q != &p && q.mode != 'N' && q.mode != 'X' &&
        std::find(p.others.begin(), p.others.end(), q.label) != p.others.end()) {
      return true;
    }
  }
  return false;
}

// Whether VERDICT names fault F: the chip of a stuck output; an open at the pin, or where no other pin
// of the board is on its net, the outside on its net, which no reading can tell from it; a bridge
// between the two nets, or where one of them is held (a supply, the jig), the other shorted to it, as
// a stuck output is.
bool names_fault(const std::vector<pin> &pins, const planted &f, const std::string &verdict) {
  const pin &p = pins[f.pin];
  if (f.kind == 's') {
    return names(verdict, p.chip);
  }
  if (f.kind == 'o') {
    bool outside = verdict.find("Suspect: outside the board, on the net of " + p.label + "\n") == 0;
    bool open = verdict.find("Suspect: an open between ") == 0 &&
                names(verdict.substr(0, verdict.find('\n')), p.label);
    return open || (outside && !read_elsewhere(pins, p));
  }
  const pin &q = pins[f.other];
  if (verdict.find("shorted to it") != std::string::npos) {
    return true;
  }
  return verdict.find("bridge") != std::string::npos && names_net(verdict, p) && names_net(verdict, q);
}

// Whether any output of PINS reads otherwise on the faulty bench_board (BAD) than on the good: a fault that
// changes none (an open input beside another of the same net, an output stuck where it stays) gives
// the search nothing to follow. NONE is what a pin without a line reads.
bool outputs_differ(const std::vector<pin> &pins, const std::map<std::string, std::string> &good,
                    const std::map<std::string, std::string> &bad, unsteady &none) {
  for (const pin &p : pins) {
    auto g = good.find(p.label);
    auto f = bad.find(p.label);
    if ((p.mode == 'O' || p.mode == 'B') && g != good.end() &&
        (f == bad.end() ? none.at(p.label) : f->second) != g->second) {
      return true;
    }
  }
  return false;
}

// A board's structure: the file's, or for a KiCad demo its import; empty where the demo is missing.
std::string structure_of(const bench_board &simulated_board) {
  if (!simulated_board.structure.empty()) {
    return simulated_board.structure;
  }
  std::string sonde_path = DEMOS + "/sonde xilinx/sonde xilinx.kicad_pcb";
  if (!file_exists(sonde_path)) {
    return "";
  }
  temporary_folder dir;
  run_result imported = run_binary(dir.path, "", 60, {SIGTABLE_BIN, "--import", sonde_path});
  return imported.status == 0 ? imported.out : "";
}

// The faults whose verdict the readings cannot make name them as the rule above does, each with the
// first line of the verdict the search gives and why.
struct held_verdict {
  const char *where;
  const char *fault;
  const char *verdict;
  const char *why;
};

const held_verdict HELD[] = {
    // The bridge closes a loop through the decoder's enable that never settles: both nets flicker,
    // each reading its own, and no two read alike.
    {"ExampleBoard", "U3.6+U3.7", "Suspect: U1", "a loop that does not settle"},
    // An input of the ROM open leaves its data lines at no known level: the bus's drivers are named,
    // the ROM among them, with the step that tells them apart.
    {"BusBoard", "U3.9=open", "Suspect: U2 or U3, which drive D0", "the ROM's data lines float"},
    {"BusBoard", "U3.10=open", "Suspect: U2 or U3, which drive D0", "the ROM's data lines float"},
    {"BusBoard", "U3.22=open", "Suspect: U2 or U3, which drive D0", "the ROM's data lines float"},
    // The latch's outputs have no signature on the good bench_board (the file leaves out its /OE): a bridge
    // to one spoils the data line, which is named with a short on it.
    {"BusBoard", "U6.2+U6.3", "Suspect: U2 or U3, which drive D0", "the latch's output has none"},
    {"BusBoard", "U6.4+U6.5", "Suspect: U2 or U3, which drive D1", "the latch's output has none"},
};

const held_verdict *held(const std::string &where, const std::string &fault) {
  for (const held_verdict &h : HELD) {
    if (where == h.where && fault == h.fault) {
      return &h;
    }
  }
  return nullptr;
}

// One fault planted on one board: one case, so that ctest runs them side by side.
struct bench_case {
  bench_board where;
  std::vector<pin> pins;
  planted fault;
  std::string text;
};

void PrintTo(const bench_case &c, std::ostream *os) {
  *os << c.where.name << " " << c.text;
}

std::vector<bench_case> cases() {
  std::vector<bench_case> all;
  for (bench_board simulated_board : boards()) {
    simulated_board.structure = structure_of(simulated_board);
    if (simulated_board.structure.empty()) {
      continue;
    }
    std::vector<pin> pins = pins_of(simulated_board.structure);
    std::string setup = read_text(simulated_board.setup);
    for (char kind : {'s', 'o', 'b'}) {
      for (const planted &f : faults_of(pins, kind, setup)) {
        all.push_back({simulated_board, pins, f, fault_text(pins, f)});
      }
    }
  }
  return all;
}

class SimulatedBench : public testing::TestWithParam<bench_case> {};

TEST_P(SimulatedBench, ThePlantedFaultIsNamed) {
  const bench_case &c = GetParam();
  const bench_board &simulated_board = c.where;
  bench b;
  write_file(b.dir.at("board.txt"), unsigned_structure(simulated_board.structure));
  write_file(b.dir.at("board.setup"), read_file(simulated_board.setup));
  if (!simulated_board.rom.empty()) {
    write_file(b.dir.at(simulated_board.rom.substr(simulated_board.rom.rfind('/') + 1)),
               read_file(simulated_board.rom));
  }
  run_result good = b.run({"--simulate", "board.txt", "board.setup", "good.txt"});
  ASSERT_EQ(good.status, 0) << good.err;
  ASSERT_EQ(b.run({"--learn", "board.txt", "good.txt"}).status, 0);
  std::map<std::string, std::string> good_readings = readings_of(read_file(b.dir.at("good.txt")));
  run_result sim = b.run({"--fault", c.text, "--simulate", "board.txt", "board.setup", "bad.txt"});
  // Left out: a fault that stops the gate, and one on the clock's net (which the set-up drives).
  if (sim.status == 1 && sim.err.find("sigtable: no gate: ") == 0) {
    GTEST_SKIP() << "it stops the gate";
  }
  if (sim.status == 2 && sim.err.find("the fault is on the clock's net") != std::string::npos) {
    GTEST_SKIP() << "it is on the clock's net";
  }
  ASSERT_EQ(sim.status, 0) << sim.err;
  std::map<std::string, std::string> bad = readings_of(read_file(b.dir.at("bad.txt")));
  unsteady none(good_readings);
  if (!outputs_differ(c.pins, good_readings, bad, none)) {
    GTEST_SKIP() << "no output reads otherwise";
  }
  walked w = walk(b, bad, none);
  std::string verdict = verdict_of(w.out);
  if (const held_verdict *h = held(simulated_board.name, c.text)) {
    EXPECT_EQ(verdict.substr(0, verdict.find('\n')), h->verdict) << h->why << "\n" << w.out;
  } else {
    EXPECT_TRUE(names_fault(c.pins, c.fault, verdict)) << w.out;
  }
  EXPECT_EQ(w.status, 1) << w.out;
  std::printf("readings: %s %s %d: %s\n", simulated_board.name, c.text.c_str(), w.readings,
              verdict.substr(0, verdict.find('\n')).c_str());
}

INSTANTIATE_TEST_SUITE_P(Boards, SimulatedBench, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<bench_case> &param) {
                           std::string name = std::string(param.param.where.name) + "_";
                           for (char ch : param.param.text) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                           }
                           return name;
                         });

} // namespace
