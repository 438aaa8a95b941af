#!/bin/sh
# Installs the build into a temporary prefix and checks what lands there.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -eu
cmake=$1 build=$2 source=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sigtable-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail=0
bad() { echo "FAIL: $*"; fail=1; }

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }

# Exactly these files, and nothing of the tests or the build.
expected='bin/sigtable
share/doc/sigtable/LICENSE
share/doc/sigtable/README.md
share/doc/sigtable/board-good.txt
share/doc/sigtable/board-sheet.html
share/doc/sigtable/board-table.txt
share/doc/sigtable/board.setup
share/doc/sigtable/board.txt
share/doc/sigtable/bus-d1.txt
share/doc/sigtable/busboard.rom
share/doc/sigtable/busboard.setup
share/doc/sigtable/busboard.txt
share/doc/sigtable/copyright
share/doc/sigtable/doc/sheet-u1.png
share/doc/sigtable/u2.txt
share/man/man1/sigtable.1'
# and every part model.
expected="$expected
$(cd "$source" && for f in models/*.models; do echo "share/sigtable/$f"; done | LC_ALL=C sort)"
got=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$expected" ] || bad "installed files differ:
$got"

[ -x "$prefix/bin/sigtable" ] || bad "bin/sigtable is not executable"
cmp -s "$source/README.md" "$prefix/share/doc/sigtable/README.md" || bad "README.md differs"
cmp -s "$source/LICENSE" "$prefix/share/doc/sigtable/LICENSE" || bad "LICENSE differs"
grep -q '^sigtable is free software under the MIT licence: see \[LICENSE\](LICENSE)\.$' "$source/README.md" ||
  bad "README.md does not name the licence"
cmp -s "$source/examples/board.txt" "$prefix/share/doc/sigtable/board.txt" || bad "board.txt differs"
cmp -s "$source/examples/board-table.txt" "$prefix/share/doc/sigtable/board-table.txt" ||
  bad "board-table.txt differs"
cmp -s "$source/examples/board-good.txt" "$prefix/share/doc/sigtable/board-good.txt" ||
  bad "board-good.txt differs"
cmp -s "$source/examples/board-sheet.html" "$prefix/share/doc/sigtable/board-sheet.html" ||
  bad "board-sheet.html differs"
cmp -s "$source/examples/u2.txt" "$prefix/share/doc/sigtable/u2.txt" || bad "u2.txt differs"
cmp -s "$source/examples/busboard.txt" "$prefix/share/doc/sigtable/busboard.txt" || bad "busboard.txt differs"

cmp -s "$source/doc/sheet-u1.png" "$prefix/share/doc/sigtable/doc/sheet-u1.png" || bad "sheet-u1.png differs"

# The manual page names the doc folder under this prefix, written out, and no other.
docs=$(grep -o '[^ ]*/share/doc/[^/ ]*' "$prefix/share/man/man1/sigtable.1" | sort -u)
[ "$docs" = "$prefix/share/doc/sigtable" ] || bad "the manual page names these doc folders: $docs"
grep -q '@DOCDIR@' "$prefix/share/man/man1/sigtable.1" && bad "the manual page keeps @DOCDIR@"

# The page's source reads in a window of 100 columns; its NAME says what the tool is for, and its
# DESCRIPTION opens with the work's five steps.
awk -v f="$source/doc/sigtable.1.in" 'length > 100 { print f ":" FNR ": over 100 columns"; bad = 1 } END { exit bad }' \
  "$source/doc/sigtable.1.in" || bad "the manual's source has lines over 100 columns"
grep -qx 'sigtable \\- fault finding on boards with a signature analyser' "$source/doc/sigtable.1.in" ||
  bad "the manual's NAME does not say what the tool is for"
steps=$(sed -n '/^\.SH DESCRIPTION/,/^\.PP/p' "$source/doc/sigtable.1.in" | sed -n 's/^\.B \([0-9]\.\)/\1/p' | tr '\n' '|')
[ "$steps" = "1. Import|2. Learn or simulate|3. Check|4. Sheet|5. Probe or compare|" ] ||
  bad "the manual's DESCRIPTION does not open with the steps: $steps"

# The page in the source tree is its template as the Debian package installs it, so that man -l reads it.
sed 's|@DOCDIR@|/usr/share/doc/sigtable|g' "$source/doc/sigtable.1.in" | cmp -s - "$source/doc/sigtable.1" ||
  bad "doc/sigtable.1 is not built from doc/sigtable.1.in: sed 's|@DOCDIR@|/usr/share/doc/sigtable|g' doc/sigtable.1.in >doc/sigtable.1"

# The installed program runs from there, and finds its models there.
"$prefix/bin/sigtable" --simulate "$prefix/share/doc/sigtable/board.txt" >"$tmp/readings" 2>"$tmp/simulated" ||
  bad "the installed --simulate fails: $(cat "$tmp/simulated")"
# The installed program runs from there.
[ "$("$prefix/bin/sigtable" --version)" = "$("$build/sigtable" --version)" ] || bad "installed --version differs"

# The man page renders without a single warning.
if command -v groff >/dev/null 2>&1; then
  groff -man -ww -z "$prefix/share/man/man1/sigtable.1" >"$tmp/groff" 2>&1 || bad "groff failed"
  [ ! -s "$tmp/groff" ] || bad "groff warns: $(cat "$tmp/groff")"
else
  echo "groff not found: the man page was not rendered"
fi

[ "$fail" -eq 0 ] && echo "install tree: ok"
exit "$fail"
