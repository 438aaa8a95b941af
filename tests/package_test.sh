#!/bin/sh
# Builds the Debian package into a temporary folder, unpacks it there (no install into the system) and
# runs the unpacked program on the example with a scripted dialogue.
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -eu
cpack=$1 build=$2 source=$3 version=$4
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb not found: skipped"; exit 77; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sigtable-package-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# -B keeps the package and cpack's staging out of the build folder.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
set -- "$tmp"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "FAIL: not one .deb in $tmp/out"; ls -R "$tmp/out"; exit 1; }
deb=$1

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = sigtable ] || bad "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || bad "Version: $(field Version), not $version"
[ -n "$(field Maintainer)" ] || bad "no Maintainer"
[ -n "$(field Description)" ] || bad "no Description"

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/sigtable usr/share/man/man1/sigtable.1 usr/share/doc/sigtable/README.md \
  usr/share/doc/sigtable/board.txt usr/share/doc/sigtable/board-table.txt \
  usr/share/doc/sigtable/board-sheet.html usr/share/doc/sigtable/board-good.txt \
  usr/share/doc/sigtable/doc/sheet-u1.png usr/share/doc/sigtable/u2.txt usr/share/doc/sigtable/busboard.txt \
  usr/share/doc/sigtable/bus-d1.txt usr/share/doc/sigtable/LICENSE usr/share/doc/sigtable/copyright; do
  [ -f "$root/$f" ] || bad "package lacks $f"
done
# The copyright file in Debian's format: the project, its holder and the licence's words, each line of
# them indented, a blank line as a lone dot.
copyright=$root/usr/share/doc/sigtable/copyright
cmp -s "$source/LICENSE" "$root/usr/share/doc/sigtable/LICENSE" || bad "LICENSE differs"
if [ -f "$copyright" ]; then
  grep -qx 'Upstream-Name: sigtable' "$copyright" || bad "copyright names no Upstream-Name sigtable"
  grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source/LICENSE")" "$copyright" || bad "copyright names another holder"
  grep -qx 'License: Expat' "$copyright" || bad "copyright names no Expat (MIT) licence"
  sed -n '5,$p' "$source/LICENSE" | sed 's/^$/./; s/^/ /' >"$tmp/terms"
  sed -n '/^License: Expat$/,$p' "$copyright" | sed 1d | cmp -s "$tmp/terms" - || bad "copyright's licence text differs"
fi
# The manual page names the package's doc folder, and no other.
docs=$(grep -o '[^ ]*/share/doc/[^/ ]*' "$root/usr/share/man/man1/sigtable.1" | sort -u)
[ "$docs" = /usr/share/doc/sigtable ] || bad "the manual page names these doc folders: $docs"

# A shared library that the program needs must be a dependency of the package.
if command -v readelf >/dev/null 2>&1 && readelf -d "$root/usr/bin/sigtable" | grep -q 'NEEDED.*libreadline'; then
  case "$(field Depends)" in
  *libreadline*) ;;
  *) bad "the program needs libreadline, but Depends is: $(field Depends)" ;;
  esac
fi

mkdir "$tmp/run"
cp "$root/usr/share/doc/sigtable/board.txt" "$tmp/run/board.txt"
status=0
(cd "$tmp/run" && printf 'board.txt\nytable.txt\n' | "$root/usr/bin/sigtable" >"$tmp/stdout" 2>"$tmp/stderr") ||
  status=$?
[ "$status" -eq 0 ] || bad "exit status $status"
printf 'Enter filename.\nWrite the signature table to a file?\nEnter option: y/n.\nEnter filename.\n' >"$tmp/want"
cmp -s "$tmp/want" "$tmp/stdout" || bad "dialogue differs: $(cat "$tmp/stdout")"
[ ! -s "$tmp/stderr" ] || bad "standard error: $(cat "$tmp/stderr")"
cmp -s "$source/examples/board-table.txt" "$tmp/run/table.txt" || bad "table.txt differs from examples/board-table.txt"

[ "$fail" -eq 0 ] && echo "debian package: ok ($(basename "$deb"))"
exit "$fail"
