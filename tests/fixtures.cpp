// The fixtures that take more than a line to make: a board that overflows a pipe, its table, and the
// pin that --compare asks for next.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

std::string manychips() {
  std::string s;
  for (int i = 0; i < 3000; ++i) {
    s += "U" + std::to_string(i % 1000) + "\nX\nName\nFunction\n1\nA\nIn\nU1.1\nI7F3A\n$";
  }
  return s;
}

std::string manytable() {
  std::string s;
  for (int i = 0; i < 3000; ++i) {
    s += "System chip number:  U" + std::to_string(i % 1000) +
         "\nChip name:           Name\n\nPin number          Signature\n 1                  7F3A\n\n";
  }
  return s;
}

handlist buildlist(const std::vector<chipfields> &chips) {
  handlist list;
  for (const chipfields &cf : chips) {
    chip c{};
    setfield(list, c.cnumsys, cf.cnumsys);
    setfield(list, c.cnummfg, cf.cnummfg);
    setfield(list, c.cname, cf.cname);
    setfield(list, c.cfunc, cf.cfunc);
    c.firstpin = static_cast<std::uint32_t>(list.pins.size());
    c.pincount = static_cast<std::uint32_t>(cf.pins.size());
    list.chips.push_back(c);
    for (const pinfields &pf : cf.pins) {
      pin q{};
      setfield(list, q.pnum, pf.pnum);
      setfield(list, q.pname, pf.pname);
      setfield(list, q.pfunc, pf.pfunc);
      setfield(list, q.pconn, pf.pconn);
      q.pmode = static_cast<std::uint8_t>(pf.pmode);
      setfield(list, q.psig, pf.psig);
      list.pins.push_back(q);
    }
  }
  closehandlist(list);
  return list;
}

void checkrun(const tempdir &dir, const runcase &c) {
  for (const auto &[name, bytes] : c.files) {
    writefile(dir.at(name), bytes);
  }
  if (!c.setup.empty()) {
    runresult made = runbinary(dir.path, "", 10.0, {"/bin/sh", "-c", c.setup});
    ASSERT_EQ(made.status, 0) << c.setup << ": " << made.err;
  }
  std::map<std::string, std::string> want = listfiles(dir.path);
  std::set<std::string> names = listnames(dir.path);
  for (const auto &[name, bytes] : c.after) {
    want[name] = bytes;
    names.insert(name);
  }
  std::vector<std::string> args{SIGTABLE_BIN};
  args.insert(args.end(), c.args.begin(), c.args.end());
  runresult r = runbinary(dir.path, c.input, 10.0, args, c.shellprefix);
  EXPECT_FALSE(r.timedout);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(listfiles(dir.path), want);
  EXPECT_EQ(listnames(dir.path), names);
}

std::string readnext(const std::string &out) {
  const std::string mark = "Read next: ";
  std::size_t at = out.rfind(mark);
  if (at == std::string::npos) {
    return "";
  }
  std::string rest = out.substr(at + mark.size());
  return rest.substr(0, rest.find_first_of(" ,\n"));
}
