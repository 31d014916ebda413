#!/usr/bin/env bash
# The browser test: builds the page (the player alone, incrementally, in
# build-web as `make web` does), then plays it in headless Chromium against
# the headless back-end's runs of the same scripts (page_test.js).
#   tests/web/run.sh GLINTSCR ORX   (native programs for the reference runs)
# Skips (exit status 77) only where emscripten or Chromium is not installed.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
glintscr=${1:?usage: run.sh GLINTSCR ORX}
orx=${2:?usage: run.sh GLINTSCR ORX}

skip() {
  echo "[  SKIPPED ] web.page: $1 (scripts/install-deps.sh installs it, as root)"
  exit 77
}
command -v emcmake >/dev/null 2>&1 || skip "emscripten is not installed"
export CHROMIUM=${CHROMIUM:-$(command -v chromium || true)}
[ -n "$CHROMIUM" ] || skip "Chromium is not installed"

# Debian's emscripten keeps its node modules in /usr/share/nodejs.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [ ! -d "$src/tests/web/node_modules/puppeteer-core" ]; then
  (cd "$src/tests/web" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
fi

# The same incremental build as `make web` (build-web/page).
build=$src/build-web
(unset MAKEFLAGS MFLAGS MAKELEVEL; make --no-print-directory -C "$src" web | tail -n 4)
"$src/web/pack.sh" "$src/tests/web/services" "$build/page" services >/dev/null
exec node "$src/tests/web/page_test.js" "$build/page" "$src" "$glintscr" "$orx"
