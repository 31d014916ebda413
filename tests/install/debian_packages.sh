#!/usr/bin/env bash
# The Debian packages CPack makes from this build: each holds its files,
# declares what it needs (dpkg-shlibdeps), orx only recommends the window
# module and so never pulls in SDL, and the unpacked programs run.
# Arguments: BUILD VERSION.
set -euo pipefail
build=$1 version=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && timeout 240 cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB failed"; exit 1; }
arch=$(dpkg --print-architecture)
field() { dpkg-deb -f "$work/out/$1_${version}_$arch.deb" "$2"; }
contents() { dpkg-deb -c "$work/out/$1_${version}_$arch.deb" | awk '{print $6}'; }

# package, a file it must hold, what its Depends must name, must not name
while read -r package file needs refuses; do
  [ -e "$work/out/${package}_${version}_$arch.deb" ] || { fail "no package $package"; continue; }
  contents "$package" | grep -qx "./usr/$file" || fail "$package does not hold /usr/$file"
  depends=$(field "$package" Depends)
  for need in ${needs//,/ }; do
    grep -q "\b$need\b" <<<"$depends" || fail "$package does not depend on $need: $depends"
  done
  if [ "$refuses" != - ] && grep -q "$refuses" <<<"$depends"; then
    fail "$package depends on $refuses: $depends"
  fi
done <<EOF_TABLE
liborxutil0 lib/liborxutil.so.$version zlib1g,libstdc++6,libc6 libsdl2
liborxutil-dev include/orxutil/orxutil.h liborxutil0 -
liborxutil-dev lib/pkgconfig/orxutil.pc liborxutil0 -
orx bin/orx liborxutil0 libsdl2
orx share/man/man1/orx.1 liborxutil0 libsdl2
orx-window lib/glinter-tools/orxutil-window.so libsdl2-2.0-0 -
glintscr bin/glintscr libsdl2-2.0-0,libstdc++6 liborxutil
glintscr share/man/man1/glintscr.1 libsdl2-2.0-0 -
EOF_TABLE
[ "$(field orx Recommends)" = orx-window ] || fail "orx does not recommend orx-window"
dpkg-deb -I "$work/out/liborxutil0_${version}_$arch.deb" shlibs | grep -q "^liborxutil 0 liborxutil0" ||
  fail "liborxutil0 has no shlibs entry"

# Unpacked into an empty root, the programs run from there.
for deb in "$work"/out/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
grep -qx "prefix=/usr" "$work/root/usr/lib/pkgconfig/orxutil.pc" ||
  fail "the packaged orxutil.pc does not name the prefix /usr"
out=$(timeout 60 "$work/root/usr/bin/orx" --version) || fail "the packaged orx does not run"
[ "$out" = "orx (Glinter tools) $version" ] || fail "the packaged orx says '$out'"
timeout 60 "$work/root/usr/bin/orx" help >/dev/null || fail "the packaged orx help fails"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "Debian packages: every check passed"
