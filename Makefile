# Convenience wrapper around CMake. `make demo` and `make test` are the two
# commands; both install missing build dependencies first.

JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
FUZZ_SECONDS ?= 20
# Each glintscr run ends with an information box that waits for a click on a
# desktop; `make demo ABOUT=0` runs the demo without it.
ABOUT ?= 1
DEMO_OPTIONS := $(if $(filter 0,$(ABOUT)),--no-about)

.PHONY: all deps demo build test test-slow test-tsan bench fuzz fuzz-smoke format clean web web-pack

all: build

deps:
	@scripts/install-deps.sh

build/CMakeCache.txt:
	@$(MAKE) --no-print-directory deps
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=Release

build: build/CMakeCache.txt
	cmake --build build -j $(JOBS)

demo: deps build
	@mkdir -p build/demo-snapshots
	@$(if $(DEMO_OPTIONS),,echo "--- each run ends with an information box: click OK (make demo ABOUT=0 skips it)")
	GLINT_SNAPSHOT_DIR=build/demo-snapshots build/bin/glintscr $(DEMO_OPTIONS) examples/demo.gs
	@if [ -f build/demo-trace.txt ]; then echo "--- build/demo-trace.txt"; cat build/demo-trace.txt; fi
	@echo "--- examples/menu.gs (click a button or press 1, 2 or q; headless it ends by itself)"
	GLINT_SNAPSHOT_DIR=build/demo-snapshots build/bin/glintscr $(DEMO_OPTIONS) examples/menu.gs
	@if [ -f build/menu-trace.txt ]; then echo "--- build/menu-trace.txt"; cat build/menu-trace.txt; fi

# Sanitized build of everything, then the whole suite.
test: deps
	cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DGLINT_SANITIZE=ON -DGLINT_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	@# The page for the browser test, built here so that the test itself takes
	@# seconds; without emscripten the test says so and skips.
	@if command -v emcmake >/dev/null 2>&1; then $(MAKE) --no-print-directory web; fi
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -LE slow --timeout 900

# The slow tests alone (files past 1 GB and the like).
# The tests of code that runs threads (the dialog host's work thread, the
# background readers, the helper thread, the media input's read-ahead and
# orx convert and decode with two threads), under ThreadSanitizer.
TSAN_FILTER ?= DialogHost*:Status*:ReaderFixture*:Worker*:ReadAhead*:DitherRows*:OrxThreads*
TSAN_ENV := GLINT_PLATFORM=headless ORX_STATUS=headless TSAN_OPTIONS=halt_on_error=1
test-tsan: deps
	cmake -S . -B build-tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DGLINT_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
	  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
	cmake --build build-tsan -j $(JOBS) --target test_ui test_util test_media test_orx orx \
	  $(if $(wildcard tests/dorn/*.cpp),test_dorn)
	$(TSAN_ENV) build-tsan/bin/test_ui --gtest_filter='$(TSAN_FILTER)'
	$(TSAN_ENV) build-tsan/bin/test_util --gtest_filter='$(TSAN_FILTER)'
	$(TSAN_ENV) build-tsan/bin/test_media --gtest_filter='$(TSAN_FILTER)'
	$(TSAN_ENV) GLINT_ORX=build-tsan/bin/orx build-tsan/bin/test_orx --gtest_filter='$(TSAN_FILTER)'
	$(if $(wildcard tests/dorn/*.cpp),$(TSAN_ENV) build-tsan/bin/test_dorn --gtest_filter='$(TSAN_FILTER)')

test-slow: deps
	cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DGLINT_SANITIZE=ON -DGLINT_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && GLINT_SLOW_TESTS=1 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -L slow

# The page that plays presentations in a browser (web/): the player built
# with emscripten into build-web/page, the examples packed beside it. Serve
# the folder with any static web server. `make web-pack DIR=folder` packs
# another presentation (played with ?pack=NAME&script=NAME.gs).
# Debian's emscripten keeps its node modules in /usr/share/nodejs.
WEB_ENV := NODE_PATH=$${NODE_PATH:-/usr/share/nodejs}
WEB_CCACHE := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
web: deps
	@test -f build-web/CMakeCache.txt || $(WEB_ENV) emcmake cmake -S . -B build-web $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=Release $(WEB_CCACHE) >/dev/null
	$(WEB_ENV) cmake --build build-web -j $(JOBS) --target glintscr
	$(WEB_ENV) web/pack.sh examples build-web/page examples

web-pack:
	@test -n "$(DIR)" || { echo "make web-pack DIR=folder [NAME=name]"; exit 2; }
	$(WEB_ENV) web/pack.sh "$(DIR)" build-web/page $(NAME)

bench: deps build
	build/bin/glint_bench

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLINT_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)

# Each fuzz target for a short bounded time on its seed corpus.
fuzz-smoke: fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz-smoke.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-fuzz build-web
