// Public retro designs modelled by hand, each with the faults a bench technician meets on it and what
// such a technician reads to find them: a Z80 board and a 65C02 computer in free-run on a NOP jig, and
// a memory card of the RC2014 kind driven from its bus connector. The fault-finding tests hold the
// search to these.
#ifndef SIGTABLE_TESTS_EXPERTBOARDS_H
#define SIGTABLE_TESTS_EXPERTBOARDS_H

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// One pin of a modelled chip: its number, name, mode, and its connections, whose first item names its
// net (VCC and GND the supplies; a cut pin's net is the one it is cut from).
struct modelled_pin {
  int number;
  const char *name;
  char mode;
  const char *conn;
};

struct modelled_chip {
  const char *number;
  const char *type;
  const char *function;
  std::vector<modelled_pin> pins;
};

// The signature that a net carries on the good board: the supplies' own, a pulled-up line VCC's, and
// any other a signature of its own drawn from its name.
inline std::string modelled_signature(const std::string &net, char mode) {
  if (mode == 'X' || net == "GND") {
    return "0000";
  }
  if (net == "VCC" || net.rfind("PULLUP", 0) == 0) {
    return "755U";
  }
  const char *digits = "0123456789ACFHPU";
  std::uint32_t h = 2166136261U;
  for (char c : net) {
    h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
  }
  std::string signature;
  for (int i = 0; i < 4; ++i, h >>= 4U) {
    signature += digits[h & 15U];
  }
  return signature == "0000" || signature == "755U" ? "9A9A" : signature;
}

// The first item of a connections field: the net's name.
inline std::string modelled_net(const char *conn) {
  std::string c = conn;
  return c.substr(0, c.find(' '));
}

// The structure file of CHIPS.
inline std::string modelled_text(const std::vector<modelled_chip> &chips) {
  std::string text;
  for (const modelled_chip &c : chips) {
    text += std::string(c.number) + "\n" + c.type + "\n" + c.function + "\nModelled by hand\n";
    for (const modelled_pin &p : c.pins) {
      text += std::to_string(p.number) + "\n" + p.name + "\nFunction\n" + p.conn + "\n" + p.mode +
              modelled_signature(modelled_net(p.conn), p.mode) + "\n";
    }
    text += "$";
  }
  return text;
}

// A 28-pin memory of the 62256's pinout, selected by SELECT and written by WE (a ROM's tied high).
inline modelled_chip modelled_memory(const char *number, const char *type, const char *select,
                                     const char *we) {
  return modelled_chip{
      number,
      type,
      "Memory",
      {{1, "A14", 'I', "A14"},  {2, "A12", 'I', "A12"},  {3, "A7", 'I', "A7"},    {4, "A6", 'I', "A6"},
       {5, "A5", 'I', "A5"},    {6, "A4", 'I', "A4"},    {7, "A3", 'I', "A3"},    {8, "A2", 'I', "A2"},
       {9, "A1", 'I', "A1"},    {10, "A0", 'I', "A0"},   {11, "D0", 'B', "D0"},   {12, "D1", 'B', "D1"},
       {13, "D2", 'B', "D2"},   {14, "GND", 'P', "GND"}, {15, "D3", 'B', "D3"},   {16, "D4", 'B', "D4"},
       {17, "D5", 'B', "D5"},   {18, "D6", 'B', "D6"},   {19, "D7", 'B', "D7"},   {20, "/CE", 'I', select},
       {21, "A10", 'I', "A10"}, {22, "/OE", 'I', "/RD"}, {23, "A11", 'I', "A11"}, {24, "A9", 'I', "A9"},
       {25, "A8", 'I', "A8"},   {26, "A13", 'I', "A13"}, {27, "/WE", 'I', we},    {28, "VCC", 'P', "VCC"}}};
}

// A Z80 board in free-run: the processor U1 on a NOP jig (its data pins cut and held at 00, A15 the
// analyser's start and stop), the clock U2, the ROM U3 (28C256), the RAMs U4 and U5 (62256), the
// memory decoder U6 (74LS138), the I/O decoder U7 (half a 74LS139), and the serial chip U8 (68B50).
inline std::vector<modelled_chip> z80_board() {
  std::vector<modelled_chip> chips;
  chips.push_back({"U1",
                   "Z84C00",
                   "CPU",
                   {{1, "A11", 'O', "A11"},
                    {2, "A12", 'O', "A12"},
                    {3, "A13", 'O', "A13"},
                    {4, "A14", 'O', "A14"},
                    {5, "A15", 'O', "A15"},
                    {6, "CLK", 'I', "CLK"},
                    {7, "D4", 'X', "D4 (cut)"},
                    {8, "D3", 'X', "D3 (cut)"},
                    {9, "D5", 'X', "D5 (cut)"},
                    {10, "D6", 'X', "D6 (cut)"},
                    {11, "+5V", 'P', "VCC"},
                    {12, "D2", 'X', "D2 (cut)"},
                    {13, "D7", 'X', "D7 (cut)"},
                    {14, "D0", 'X', "D0 (cut)"},
                    {15, "D1", 'X', "D1 (cut)"},
                    {16, "/INT", 'I', "/INT"},
                    {17, "/NMI", 'I', "PULLUPNMI R1.2"},
                    {18, "/HALT", 'O', "/HALT J1.1"},
                    {19, "/MREQ", 'O', "/MREQ"},
                    {20, "/IORQ", 'O', "/IORQ"},
                    {21, "/RD", 'O', "/RD"},
                    {22, "/WR", 'O', "/WR"},
                    {23, "/BUSAK", 'O', "/BUSAK J1.2"},
                    {24, "/WAIT", 'I', "PULLUPWAIT R1.3"},
                    {25, "/BUSRQ", 'I', "PULLUPBUSRQ R1.4"},
                    {26, "/RESET", 'I', "PULLUPRESET R2.1 SW1.1"},
                    {27, "/M1", 'O', "/M1 J1.3"},
                    {28, "/RFSH", 'O', "/RFSH J1.4"},
                    {29, "GND", 'P', "GND"},
                    {30, "A0", 'O', "A0"},
                    {31, "A1", 'O', "A1"},
                    {32, "A2", 'O', "A2"},
                    {33, "A3", 'O', "A3"},
                    {34, "A4", 'O', "A4"},
                    {35, "A5", 'O', "A5"},
                    {36, "A6", 'O', "A6"},
                    {37, "A7", 'O', "A7"},
                    {38, "A8", 'O', "A8"},
                    {39, "A9", 'O', "A9"},
                    {40, "A10", 'O', "A10"}}});
  chips.push_back({"U2",
                   "XO-4MHZ",
                   "Oscillator",
                   {{7, "GND", 'P', "GND"}, {8, "OUT", 'O', "CLK"}, {14, "VCC", 'P', "VCC"}}});
  chips.push_back(modelled_memory("U3", "28C256", "ROMCS", "VCC"));
  chips.push_back(modelled_memory("U4", "62256", "RAM1CS", "/WR"));
  chips.push_back(modelled_memory("U5", "62256", "RAM2CS", "/WR"));
  chips.push_back({"U6",
                   "74LS138",
                   "Memory decoder",
                   {{1, "A", 'I', "A13"},
                    {2, "B", 'I', "A14"},
                    {3, "C", 'I', "A15"},
                    {4, "/G2A", 'I', "/MREQ"},
                    {5, "/G2B", 'I', "GND"},
                    {6, "G1", 'I', "VCC"},
                    {7, "/Y7", 'O', "Y7 (spare)"},
                    {8, "GND", 'P', "GND"},
                    {9, "/Y6", 'O', "RAM2CS"},
                    {10, "/Y5", 'O', "Y5 (spare)"},
                    {11, "/Y4", 'O', "RAM1CS"},
                    {12, "/Y3", 'O', "Y3 (spare)"},
                    {13, "/Y2", 'O', "Y2 (spare)"},
                    {14, "/Y1", 'O', "Y1 (spare)"},
                    {15, "/Y0", 'O', "ROMCS"},
                    {16, "VCC", 'P', "VCC"}}});
  chips.push_back({"U7",
                   "74LS139",
                   "I/O decoder",
                   {{1, "1/G", 'I', "/IORQ"},
                    {2, "1A", 'I', "A6"},
                    {3, "1B", 'I', "A7"},
                    {4, "1Y0", 'O', "ACIACS"},
                    {5, "1Y1", 'O', "ACIAE"},
                    {6, "1Y2", 'O', "IO2 (spare)"},
                    {7, "1Y3", 'O', "IO3 (spare)"},
                    {8, "GND", 'P', "GND"},
                    {16, "VCC", 'P', "VCC"}}});
  chips.push_back({"U8",
                   "68B50",
                   "Serial",
                   {{1, "VSS", 'P', "GND"},   {2, "RXD", 'I', "RXD J2.2"},   {3, "RXCLK", 'I', "CLK"},
                    {4, "TXCLK", 'I', "CLK"}, {5, "/RTS", 'O', "RTS J2.4"},  {6, "TXD", 'O', "TXD J2.3"},
                    {7, "/IRQ", 'O', "/INT"}, {8, "CS0", 'I', "VCC"},        {9, "/CS2", 'I', "ACIACS"},
                    {10, "CS1", 'I', "VCC"},  {11, "RS", 'I', "A0"},         {12, "VCC", 'P', "VCC"},
                    {13, "R/W", 'I', "/WR"},  {14, "E", 'I', "ACIAE"},       {15, "D7", 'B', "D7"},
                    {16, "D6", 'B', "D6"},    {17, "D5", 'B', "D5"},         {18, "D4", 'B', "D4"},
                    {19, "D3", 'B', "D3"},    {20, "D2", 'B', "D2"},         {21, "D1", 'B', "D1"},
                    {22, "D0", 'B', "D0"},    {23, "/DCD", 'I', "DCD J2.6"}, {24, "/CTS", 'I', "CTS J2.7"}}});
  return chips;
}

// A memory card of the RC2014 kind, tried on its bus connector J1 from a processor card in free-run:
// the flash U1 (39SF010, A16 tied low), the RAM U2 (62256), and the decoder U3 (half a 74HCT139) that
// selects one or the other by A15.
inline std::vector<modelled_chip> memory_card() {
  std::vector<modelled_chip> chips;
  chips.push_back(
      {"U1",
       "SST39SF010",
       "Flash",
       {{2, "A16", 'I', "GND"},        {3, "A15", 'I', "A15 J1.16"},  {4, "A12", 'I', "A12 J1.13"},
        {5, "A7", 'I', "A7 J1.8"},     {6, "A6", 'I', "A6 J1.7"},     {7, "A5", 'I', "A5 J1.6"},
        {8, "A4", 'I', "A4 J1.5"},     {9, "A3", 'I', "A3 J1.4"},     {10, "A2", 'I', "A2 J1.3"},
        {11, "A1", 'I', "A1 J1.2"},    {12, "A0", 'I', "A0 J1.1"},    {13, "DQ0", 'B', "D0 J1.17"},
        {14, "DQ1", 'B', "D1 J1.18"},  {15, "DQ2", 'B', "D2 J1.19"},  {16, "VSS", 'P', "GND"},
        {17, "DQ3", 'B', "D3 J1.20"},  {18, "DQ4", 'B', "D4 J1.21"},  {19, "DQ5", 'B', "D5 J1.22"},
        {20, "DQ6", 'B', "D6 J1.23"},  {21, "DQ7", 'B', "D7 J1.24"},  {22, "/CE", 'I', "ROMCS"},
        {23, "A10", 'I', "A10 J1.11"}, {24, "/OE", 'I', "/RD J1.25"}, {25, "A11", 'I', "A11 J1.12"},
        {26, "A9", 'I', "A9 J1.10"},   {27, "A8", 'I', "A8 J1.9"},    {28, "A13", 'I', "A13 J1.14"},
        {29, "A14", 'I', "A14 J1.15"}, {31, "/WE", 'I', "/WR J1.26"}, {32, "VDD", 'P', "VCC"}}});
  chips.push_back(
      {"U2",
       "62256",
       "RAM",
       {{1, "A14", 'I', "A14"},  {2, "A12", 'I', "A12"},  {3, "A7", 'I', "A7"},    {4, "A6", 'I', "A6"},
        {5, "A5", 'I', "A5"},    {6, "A4", 'I', "A4"},    {7, "A3", 'I', "A3"},    {8, "A2", 'I', "A2"},
        {9, "A1", 'I', "A1"},    {10, "A0", 'I', "A0"},   {11, "I/O0", 'B', "D0"}, {12, "I/O1", 'B', "D1"},
        {13, "I/O2", 'B', "D2"}, {14, "GND", 'P', "GND"}, {15, "I/O3", 'B', "D3"}, {16, "I/O4", 'B', "D4"},
        {17, "I/O5", 'B', "D5"}, {18, "I/O6", 'B', "D6"}, {19, "I/O7", 'B', "D7"}, {20, "/CE", 'I', "RAMCS"},
        {21, "A10", 'I', "A10"}, {22, "/OE", 'I', "/RD"}, {23, "A11", 'I', "A11"}, {24, "A9", 'I', "A9"},
        {25, "A8", 'I', "A8"},   {26, "A13", 'I', "A13"}, {27, "/WE", 'I', "/WR"}, {28, "VCC", 'P', "VCC"}}});
  chips.push_back({"U3",
                   "74HCT139",
                   "Memory decoder",
                   {{1, "1/G", 'I', "/MREQ J1.27"},
                    {2, "1A", 'I', "A15"},
                    {3, "1B", 'I', "GND"},
                    {4, "1Y0", 'O', "ROMCS"},
                    {5, "1Y1", 'O', "RAMCS"},
                    {6, "1Y2", 'O', "Y2 (spare)"},
                    {7, "1Y3", 'O', "Y3 (spare)"},
                    {8, "GND", 'P', "GND"},
                    {16, "VCC", 'P', "VCC"}}});
  return chips;
}

// A 65C02 computer in free-run: the processor U1 with its data pins cut by the jig, the clock U2, the
// ROM U3 and the RAM U4 on A15, the VIA U6 on A14, and the gates U5 (74HC00) that make the ROM's select
// from A15 and the memories' read and write strobes from PHI2 and R/W.
inline std::vector<modelled_chip> computer_6502() {
  static const char *address[] = {"A0", "A1", "A2",  "A3",  "A4",  "A5",  "A6",  "A7",
                                  "A8", "A9", "A10", "A11", "A12", "A13", "A14", "A15"};
  static const char *data[] = {"D7", "D6", "D5", "D4", "D3", "D2", "D1", "D0"};
  static const char *cut[] = {"D7 (cut)", "D6 (cut)", "D5 (cut)", "D4 (cut)",
                              "D3 (cut)", "D2 (cut)", "D1 (cut)", "D0 (cut)"};
  std::vector<modelled_pin> cpu = {{1, "/VP", 'O', "VP (spare)"},     {2, "RDY", 'I', "PULLUPRDY R1.1"},
                                   {3, "PHI1O", 'O', "PHI1 (spare)"}, {4, "/IRQ", 'I', "/IRQ"},
                                   {5, "/ML", 'O', "ML (spare)"},     {6, "/NMI", 'I', "PULLUPNMI R1.2"},
                                   {7, "SYNC", 'O', "SYNC J1.1"},     {8, "VDD", 'P', "VCC"}};
  for (int a = 0; a < 16; ++a) {
    cpu.push_back({a < 12 ? 9 + a : 10 + a, address[a], 'O', address[a]});
  }
  cpu.push_back({21, "VSS", 'P', "GND"});
  for (int d = 0; d < 8; ++d) {
    cpu.push_back({26 + d, data[d], 'X', cut[d]});
  }
  cpu.push_back({34, "R/W", 'O', "RW"});
  cpu.push_back({36, "BE", 'I', "PULLUPBE R1.3"});
  cpu.push_back({37, "PHI2", 'I', "CLK"});
  cpu.push_back({38, "/SO", 'I', "PULLUPSO R1.4"});
  cpu.push_back({39, "PHI2O", 'O', "PHI2"});
  cpu.push_back({40, "/RES", 'I', "PULLUPRES R2.1 SW1.1"});
  std::vector<modelled_chip> chips;
  chips.push_back({"U1", "W65C02S", "CPU", cpu});
  chips.push_back({"U2",
                   "XO-2MHZ",
                   "Oscillator",
                   {{7, "GND", 'P', "GND"}, {8, "OUT", 'O', "CLK"}, {14, "VCC", 'P', "VCC"}}});
  chips.push_back(modelled_memory("U3", "28C256", "ROMCS", "VCC"));
  chips.push_back(modelled_memory("U4", "62256", "A15", "/WR"));
  chips.push_back({"U5",
                   "74HC00",
                   "Gates",
                   {{1, "1A", 'I', "A15"},
                    {2, "1B", 'I', "A15"},
                    {3, "1Y", 'O', "ROMCS"},
                    {4, "2A", 'I', "PHI2"},
                    {5, "2B", 'I', "RW"},
                    {6, "2Y", 'O', "/RD"},
                    {7, "GND", 'P', "GND"},
                    {8, "3Y", 'O', "/RW"},
                    {9, "3A", 'I', "RW"},
                    {10, "3B", 'I', "RW"},
                    {11, "4Y", 'O', "/WR"},
                    {12, "4A", 'I', "PHI2"},
                    {13, "4B", 'I', "/RW"},
                    {14, "VCC", 'P', "VCC"}}});
  std::vector<modelled_pin> via = {
      {1, "VSS", 'P', "GND"},      {2, "PA0", 'O', "PA0 J2.1"}, {3, "PA1", 'O', "PA1 J2.2"},
      {4, "PA2", 'O', "PA2 J2.3"}, {5, "PA3", 'O', "PA3 J2.4"}, {20, "VCC", 'P', "VCC"},
      {21, "/IRQ", 'O', "/IRQ"},   {22, "R/W", 'I', "RW"},      {23, "/CS2", 'I', "A15"},
      {24, "CS1", 'I', "A14"},     {25, "PHI2", 'I', "PHI2"}};
  for (int d = 0; d < 8; ++d) {
    via.push_back({26 + d, data[d], 'B', data[d]});
  }
  via.push_back({34, "/RES", 'I', "PULLUPRES"});
  for (int r = 0; r < 4; ++r) {
    static const char *rs[] = {"RS3", "RS2", "RS1", "RS0"};
    via.push_back({35 + r, rs[r], 'I', address[3 - r]});
  }
  chips.push_back({"U6", "W65C22S", "VIA", via});
  return chips;
}

// The boards modelled.
enum modelled_board { Z80_BOARD, MEMORY_CARD, COMPUTER_6502 };

inline std::vector<modelled_chip> modelled_chips(modelled_board b) {
  return b == Z80_BOARD ? z80_board() : b == MEMORY_CARD ? memory_card() : computer_6502();
}

// A fault planted on a modelled board: the nets that read wrong everywhere, by name, and the pins
// that read wrong at their own pin alone (an open input), each with what it reads; the first line of
// the verdict that names it; the pin a technician starts at; and the readings a technician takes by
// hand from that pin, and from none: on the processor boards in the order of a free-run (the processor's
// address lines from A0, then its control lines, then the memories' data pins), on the card the
// decoder's outputs first, the card's own signals.
struct planted_fault {
  const char *name;
  modelled_board board;
  std::map<std::string, std::string> nets;
  std::map<std::string, std::string> pins;
  const char *verdict;
  const char *start;
  int by_hand;
  int by_hand_from_nothing;
};

// Every data line reads wrong, each its own way, while a memory that should drive it does not.
inline std::map<std::string, std::string> data_bus_wrong(std::map<std::string, std::string> more) {
  const char *wrong[] = {"A1C0", "A1C1", "A1C2", "A1C3", "A1C4", "A1C5", "A1C6", "A1C7"};
  for (int d = 0; d < 8; ++d) {
    more.emplace("D" + std::to_string(d), wrong[d]);
  }
  return more;
}

// By hand: the set-up; the start pin; then what the technician reads, as each comment says. From no
// start pin the free-run's lines come first: on the Z80 board its 16 address and 8 control lines.
inline std::vector<planted_fault> planted_faults() {
  return {
      // The start, the data lines next to it (right: the selects that all data lines share are right),
      // the three memories' /CE and /RD; then a RAM pulled.
      {"DeadRamDataPin",
       Z80_BOARD,
       {{"D5", "C0P3"}},
       {},
       "Suspect: U3, U4, U5 or U8, which drive D5",
       "U4.17",
       6,
       1 + 24 + 6 + 4},
      // The start reads as GND does; the memories' selects and the serial chip's.
      {"DataPinShortedToGround",
       Z80_BOARD,
       {{"D3", "0000"}},
       {},
       "Suspect: U3, U4, U5 or U8, which drive D3",
       "U3.15",
       7,
       1 + 24 + 4 + 5},
      // The ROM's /CE at its own pin, the decoder's /Y0.
      {"OpenAtTheRomSelect",
       Z80_BOARD,
       data_bus_wrong({}),
       {{"U3.20", "P1AC"}},
       "Suspect: an open between U6.15 and U3.20",
       "U3.11",
       5,
       1 + 24 + 1 + 2},
      // The RAM's /CE, the decoder's /Y4, its six inputs.
      {"StuckDecoderOutput",
       Z80_BOARD,
       data_bus_wrong({{"RAM1CS", "755U"}}),
       {},
       "Suspect: U6",
       "U4.11",
       10,
       1 + 24 + 8 + 1 + 2 + 6},
      // The processor's clock, A11 and A13 beside A12 at the processor, A14 beside it at the ROM.
      {"AddressBridgeAtTheRom",
       Z80_BOARD,
       data_bus_wrong({{"A12", "H7C2"}, {"A14", "H7C2"}}),
       {},
       "Suspect: a bridge between U3.1 (A14) and U3.2 (A12)",
       "U1.2",
       6,
       1 + 13 + 2},
      // The processor's clock, A4 and A6 beside A5.
      {"AddressBridgeAtARam",
       Z80_BOARD,
       data_bus_wrong({{"A5", "3UF9"}, {"A6", "3UF9"}}),
       {},
       "Suspect: a bridge between U1.35 (A5) and U1.36 (A6)",
       "U1.35",
       5,
       1 + 6 + 1},
      // The flash's /CE, the decoder's 1Y0, its three inputs.
      {"StuckDecoderOutputOnTheCard",
       MEMORY_CARD,
       data_bus_wrong({{"ROMCS", "755U"}}),
       {},
       "Suspect: U3",
       "U1.13",
       7,
       1 + 1 + 3},
      // The start reads as GND does; the two memories' selects.
      {"FlashDataPinShortedToGroundOnTheCard",
       MEMORY_CARD,
       {{"D3", "0000"}},
       {},
       "Suspect: U1 or U2, which drive D3",
       "U1.17",
       6,
       1 + 4 + 4 + 2},
      // The RAM's /CE at its own pin, the decoder's 1Y1.
      {"OpenAtTheRamSelectOnTheCard",
       MEMORY_CARD,
       data_bus_wrong({}),
       {{"U2.20", "P1AC"}},
       "Suspect: an open between U3.5 and U2.20",
       "U2.11",
       4,
       1 + 4 + 1 + 3},
      // The ROM's /OE, the gate's output, its two inputs; from no start pin the processor's 16 address
      // lines and its 4 outputs of control first.
      {"StuckGateOutputOn6502",
       COMPUTER_6502,
       data_bus_wrong({{"/RD", "0000"}}),
       {},
       "Suspect: U5",
       "U3.11",
       7,
       1 + 16 + 4 + 1 + 4},
      // The start reads as GND does; the memories' and the VIA's selects.
      {"ViaDataPinShortedToGroundOn6502",
       COMPUTER_6502,
       {{"D3", "0000"}},
       {},
       "Suspect: U3, U4 or U6, which drive D3",
       "U6.30",
       6,
       1 + 20 + 4 + 5},
      // The processor's clock, A2 and A4 beside A3.
      {"AddressBridgeOn6502",
       COMPUTER_6502,
       data_bus_wrong({{"A3", "F0C5"}, {"A4", "F0C5"}}),
       {},
       "Suspect: a bridge between U1.12 (A3) and U1.13 (A4)",
       "U1.12",
       5,
       1 + 4 + 1},
  };
}

// What the pin LABEL (U3.20) of CHIPS reads with fault F planted: its own wrong reading, its net's
// unless the set-up cuts it, or its signature.
inline std::string modelled_reading(const std::vector<modelled_chip> &chips, const planted_fault &f,
                                    const std::string &label) {
  auto own = f.pins.find(label);
  if (own != f.pins.end()) {
    return own->second;
  }
  for (const modelled_chip &c : chips) {
    for (const modelled_pin &p : c.pins) {
      if (std::string(c.number) + "." + std::to_string(p.number) != label) {
        continue;
      }
      auto net = f.nets.find(modelled_net(p.conn));
      return net != f.nets.end() && p.mode != 'X' ? net->second
                                                  : modelled_signature(modelled_net(p.conn), p.mode);
    }
  }
  return "";
}

inline void PrintTo(const planted_fault &f, std::ostream *os) {
  *os << f.name;
}

#endif
