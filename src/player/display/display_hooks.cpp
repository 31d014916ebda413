/*
 * Fills the player's hook table with the display's handlers: servicing, the focus test, teardown
 * and the window check forward to the screen module, and TEXT's line output goes to
 * print_screen_line.
 */
#include "player/display/display_hooks.h"

#include "glinter/sound_hook.h"
#include "player/display/commands_screen.h"
#include "player/display/screen.h"

namespace glint::player::display {
namespace {

void service(Player&) { service_sound_and_messages(); }

bool window_lacks_focus(Player&) {
  const Screen& s = screen();
  // With no window or display there is no focus to lose, so this answers false.
  return s.window && s.display && !display_has_focus(*s.display);
}

void destroy(Player&) { screen_destroy(); }

bool has_window(const Player&) { return screen_has_window(); }

}  // namespace

int service_sound_and_messages() {
  glinter::sound_service();
  return pump_messages();
}

void install_display_hooks(PlayerHooks& hooks) {
  hooks.service = service;
  hooks.window_lacks_focus = window_lacks_focus;
  hooks.screen_destroy = destroy;
  hooks.has_window = has_window;
  hooks.print_line = print_screen_line;
}

}  // namespace glint::player::display
