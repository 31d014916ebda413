// glintscr: the script-driven presentation player.
#include "player/engine/startup.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

int main(int argc, char** argv) {
  const int status = glint::player::glintscr_main(argc, argv);
#if defined(__EMSCRIPTEN__)
  // In the page main returns to the browser at its first wait and finishes
  // later; ending the run here is what tells the page the exit status.
  emscripten_force_exit(status);
#endif
  return status;
}
