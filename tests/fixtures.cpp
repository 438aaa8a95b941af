// The fixtures that take more than a line to make: a board that overflows a pipe, its table, and the
// pin that --compare asks for next.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

std::string many_chips() {
  std::string s;
  // The modulus keeps each system number between U0 and U999, at most four characters, so chip
  // 1000 is U0 again and every number occurs three times.
  for (int i = 0; i < 3000; ++i) {
    s += "U" + std::to_string(i % 1000) + "\nX\nName\nFunction\n1\nA\nIn\nU1.1\nI7F3A\n$";
  }
  return s;
}

std::string many_chips_table() {
  std::string s;
  for (int i = 0; i < 3000; ++i) {
    s += "System chip number:  U" + std::to_string(i % 1000) +
         "\nChip name:           Name\n\nPin number          Signature\n 1                  7F3A\n\n";
  }
  return s;
}

hand_list build_list(const std::vector<chip_fields> &chips) {
  hand_list list;
  for (const chip_fields &cf : chips) {
    chip c{};
    set_field(list, c.system_number, cf.system_number);
    set_field(list, c.maker_number, cf.maker_number);
    set_field(list, c.name, cf.name);
    set_field(list, c.function, cf.function);
    // Taken before this chip's pins are appended, so it is the index in list.pins where they
    // start: two chips with 2 and 1 pins get 0 and 2. Both values must be set before push_back,
    // which stores a copy of c.
    c.first_pin = static_cast<std::uint32_t>(list.pins.size());
    c.pin_count = static_cast<std::uint32_t>(cf.pins.size());
    list.chips.push_back(c);
    for (const pin_fields &fields : cf.pins) {
      pin q{};
      set_field(list, q.number, fields.number);
      set_field(list, q.name, fields.name);
      set_field(list, q.function, fields.function);
      set_field(list, q.connections, fields.connections);
      q.mode = static_cast<std::uint8_t>(fields.mode);
      set_field(list, q.signature, fields.signature);
      list.pins.push_back(q);
    }
  }
  close_hand_built_list(list);
  return list;
}

void check_run(const temporary_folder &dir, const run_case &c) {
  for (const auto &[name, bytes] : c.files) {
    write_file(dir.at(name), bytes);
  }
  if (!c.setup.empty()) {
    run_result made = run_binary(dir.path, "", 10.0, {"/bin/sh", "-c", c.setup});
    ASSERT_EQ(made.status, 0) << c.setup << ": " << made.err;
  }
  // Both snapshots come after the setup, so a link or FIFO that it makes counts as present before
  // the run and must still be there afterwards.
  std::map<std::string, std::string> want = list_files(dir.path);
  std::set<std::string> names = list_names(dir.path);
  for (const auto &[name, bytes] : c.after) {
    want[name] = bytes;
    names.insert(name);
  }
  std::vector<std::string> args{SIGTABLE_BIN};
  args.insert(args.end(), c.args.begin(), c.args.end());
  run_result r = run_binary(dir.path, c.input, 10.0, args, c.shell_prefix);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(list_files(dir.path), want);
  EXPECT_EQ(list_names(dir.path), names);
}

std::string next_pin_to_read(const std::string &out) {
  const std::string mark = "Read next: ";
  std::size_t at = out.rfind(mark);
  if (at == std::string::npos) {
    return "";
  }
  // From "Read next: U2.5, then" the rest is "U2.5, then" and the cut falls at the comma. With no
  // blank, comma or line break in the rest, find_first_of gives npos and substr keeps all of it.
  std::string rest = out.substr(at + mark.size());
  return rest.substr(0, rest.find_first_of(" ,\n"));
}
