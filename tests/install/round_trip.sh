#!/usr/bin/env bash
# The install round trip (CMakeLists.txt beside this file says what it
# covers). Arguments: BUILD SOURCE VERSION CC CXX PKG_CONFIG CONSUMER_FLAGS.
set -euo pipefail
build=$1 source=$2 version=$3 cc=$4 cxx=$5 pkg_config=$6 consumer_flags=$7

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# Every step has its own time limit; nothing waits for a person.
run() { timeout 120 "$@"; }

# --- install, then move the tree: everything below must still work.
run cmake --install "$build" --prefix "$work/first" >"$work/install.log"
# orxutil.pc names the prefix it was installed to.
first_flags=$(PKG_CONFIG_PATH=$(echo "$work"/first/lib*/pkgconfig) $pkg_config --cflags --libs orxutil)
[[ "$first_flags" == "-I$work/first/include -L$work/first/lib"*" -lorxutil"* ]] ||
  fail "pkg-config gives '$first_flags' for the prefix $work/first"
mv "$work/first" "$work/prefix"
prefix=$work/prefix
libdir=$(cd "$prefix" && ls -d lib*/liborxutil.so.0 | xargs dirname)

for file in bin/orx bin/glintscr "$libdir/liborxutil.so" "$libdir/liborxutil.so.0" \
  "$libdir/liborxutil.so.$version" include/orxutil/orxutil.h include/orxutil/version.h \
  "$libdir/pkgconfig/orxutil.pc" "$libdir/cmake/orxutil/orxutilConfig.cmake" \
  "$libdir/cmake/orxutil/orxutilConfigVersion.cmake" share/man/man1/orx.1 \
  share/man/man1/glintscr.1 share/doc/glinter-tools/README.md \
  share/doc/glinter-tools/examples/demo.gnt share/doc/glinter-tools/examples/library/read_picture.c; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
soname=$(readelf -d "$prefix/$libdir/liborxutil.so.$version" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p') || true
[ "$soname" = liborxutil.so.0 ] || fail "the library's soname is '$soname', not liborxutil.so.0"

# --- the version, from the one place CMake keeps it.
for program in orx glintscr; do
  out=$(run "$prefix/bin/$program" --version)
  [ "$out" = "$program (Glinter tools) $version" ] || fail "$program --version says '$out'"
done

# --- orx starts without SDL or any window system, and loads the window
# module only when ORX_STATUS=window asks for it (on a display).
window_libs='libSDL2|libX11|libxcb|libwayland|libpulse|libdbus|libasound|orxutil-window'
if readelf -d "$prefix/$libdir/liborxutil.so.$version" "$prefix/bin/orx" | grep NEEDED |
  grep -E "$window_libs"; then
  fail "liborxutil or orx needs a window-system library"
fi
LD_DEBUG=libs run "$prefix/bin/orx" help >/dev/null 2>"$work/help.libs"
if grep -E "calling init: .*($window_libs)" "$work/help.libs"; then
  fail "orx help loaded a window-system library"
fi
picture=$work/frame.bmp
out=$(env -u DISPLAY -u WAYLAND_DISPLAY ORX_STATUS=window LD_DEBUG=libs \
  timeout 120 "$prefix/bin/orx" convert "$prefix/share/doc/glinter-tools/examples/demo.gnt" \
  "$picture" /S1 /E1 2>&1) || fail "orx convert failed: $out"
if grep -E "calling init: .*($window_libs)" <<<"$out"; then
  fail "ORX_STATUS=window without a display loaded the window module"
fi
grep -q "ORX_STATUS=window, but there is no display" <<<"$out" ||
  fail "ORX_STATUS=window without a display said nothing"
if [ -e "$build/lib/glinter-tools/orxutil-window.so" ]; then
  # A display that does not answer: the module and SDL are loaded, SDL
  # fails to open it, and the text display serves.
  out=$(DISPLAY=:79 ORX_STATUS=window LD_DEBUG=libs timeout 120 "$prefix/bin/orx" decode \
    "$picture" "$work/decoded" 2>&1) || fail "orx decode with ORX_STATUS=window failed: $out"
  grep -q "calling init: .*orxutil-window.so" <<<"$out" ||
    fail "ORX_STATUS=window did not load the installed window module"
  # Without the module (orx installed without what it recommends), the
  # text display serves and says why.
  rm "$prefix/$libdir/glinter-tools/orxutil-window.so"
  out=$(DISPLAY=:79 ORX_STATUS=window timeout 120 "$prefix/bin/orx" decode "$picture" \
    "$work/decoded-again" 2>&1) || fail "orx decode without the window module failed: $out"
  grep -q "ORX_STATUS=window, but the window module cannot be loaded" <<<"$out" ||
    fail "orx without the window module said: $out"
fi

# --- a C99 program through pkg-config (the tree has moved: pkg-config's
# --define-prefix finds it where it lies now).
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
read -r -a flags <<<"$($pkg_config --define-prefix --cflags --libs orxutil)"
[ "${flags[0]}" = "-I$prefix/include" ] && [ "${flags[1]}" = "-L$prefix/$libdir" ] ||
  fail "pkg-config --define-prefix gives '${flags[*]}', not paths in $prefix"
read -r -a extra <<<"$consumer_flags"
run "$cc" -std=c99 -pedantic -Wall -Wextra -Werror "${extra[@]}" \
  "$source/examples/library/read_picture.c" "${flags[@]}" -Wl,-rpath,"$prefix/$libdir" \
  -o "$work/read_picture"
info=$(run "$prefix/bin/orx" info "$picture")
width=$(sed -n 's/^width: //p' <<<"$info")
height=$(sed -n 's/^height: //p' <<<"$info")
out=$(run "$work/read_picture" "$picture") || fail "read_picture failed: $out"
[[ "$out" == "$picture: $width x $height, 8 bits, first pixel "* ]] ||
  fail "read_picture says '$out' (orx info: $width x $height)"
if run "$work/read_picture" "$source/README.md" 2>/dev/null; then
  fail "read_picture took a text file for a picture"
fi

# --- a C++ program through the CMake package.
run cmake -S "$source/examples/library" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror -pedantic $consumer_flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$consumer_flags" >"$work/consumer.log" ||
  { cat "$work/consumer.log"; fail "the CMake consumer does not configure"; }
run cmake --build "$work/consumer" >>"$work/consumer.log" ||
  { cat "$work/consumer.log"; fail "the CMake consumer does not build"; }
out=$(run "$work/consumer/picture_size" "$picture") || fail "picture_size failed: $out"
[ "$out" = "$picture: $width x $height" ] || fail "picture_size says '$out'"

# --- the manual pages: groff reads them without a warning, and the NAME
# line is what whatis and apropos show.
for page in orx glintscr; do
  file=$prefix/share/man/man1/$page.1
  warnings=$(groff -man -Tutf8 -ww -z "$file" 2>&1)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  grep -q "^$page - " <<<"$(lexgrog -w "$file" 2>/dev/null | sed 's/^[^"]*"//')" ||
    fail "$page.1 has no NAME line that whatis reads"
  grep -q "Glinter tools $version" "$file" || fail "$page.1 does not carry the version"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install round trip: every check passed"
