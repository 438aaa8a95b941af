#!/bin/sh
# A copy of the source configured without its tests: one line says why, and every test preset then fails
# rather than pass on no tests at all.
# Usage: notests_test.sh CMAKE CTEST SOURCE_DIR
set -eu
cmake=$1 ctest=$2 source=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sigtable-configure-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

for f in CMakeLists.txt CMakePresets.json src tests bench fuzz doc examples README.md LICENSE; do
  cp -R "$source/$f" "$tmp/"
done
cd "$tmp"

# CONFIGURE_ARGS... configured with the default preset; its lines on standard output, its errors on standard error.
configure() {
  "$cmake" --preset default "$@" >out 2>err || { cat out err; exit 1; }
}
# Whether the tests of the configured copy, as the test preset PRESET runs them, fail on finding none.
failsfornone() {
  if "$ctest" --preset "$1" >ctest.out 2>&1; then
    bad "ctest --preset $1 passes: $(cat ctest.out)"
  fi
  grep -q 'No tests were found' ctest.out || bad "ctest --preset $1 says: $(cat ctest.out)"
}
# The one line about the tests that the configuration wrote, which is LINE; nothing on standard error.
saysonce() {
  got=$(grep -i 'tests' out || true)
  [ "$got" = "$1" ] || bad "configured, the lines about the tests are: $got"
  [ ! -s err ] || bad "configured, standard error holds: $(cat err)"
}

configure -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
saysonce "-- Tests left out: GoogleTest not found (Debian: apt-get install googletest libgtest-dev)"
for preset in default ci sanitize; do
  failsfornone "$preset"
done

# Left out on purpose after a configuration that had them: the list of that one is gone (only listed here,
# as a list left behind would run this test again).
configure -DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF
[ -f build/CTestTestfile.cmake ] || bad "configured with GoogleTest, there is no test list"
configure -DSIGTABLE_TESTS=OFF
saysonce "-- Tests left out: SIGTABLE_TESTS is OFF"
"$ctest" --preset default -N >ctest.out 2>&1 || true
grep -q '^Total Tests: 0$' ctest.out || bad "left out on purpose, ctest still lists: $(head -n 3 ctest.out)"

exit $fail
