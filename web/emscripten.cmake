# Settings of a WebAssembly build (emcmake cmake), read before the sources.
# Only the player is built for the page: no SDL, tests, benchmarks or fuzzers.
set(GLINT_SDL OFF CACHE BOOL "" FORCE)
set(GLINT_TESTS OFF CACHE BOOL "" FORCE)
set(GLINT_BENCH OFF CACHE BOOL "" FORCE)
# The script engine ends a run by throwing to its top level.
add_compile_options(-sDISABLE_EXCEPTION_CATCHING=0)
add_link_options(-sDISABLE_EXCEPTION_CATCHING=0)
