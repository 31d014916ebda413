// INPUTCHAR, INPUTCHARORDELAY, INPUTSTR and the MOUSE commands. Positions
// are the script's: the screen adjustment is added going in and taken off
// coming out.
#include "player/input/commands_input.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/video.h"
#include "player/bitmaps/bitmaps.h"
#include "player/display/commands_screen.h"
#include "player/display/screen.h"
#include "player/engine/error_report.h"
#include "player/input/input_state.h"
#include "player/input/input_wait.h"
#include "player/input/mouse_areas.h"
#include "player/engine/parameters.h"
#include "player/input/pointer.h"
#include "player/engine/script_text.h"
#include "player/engine/variable_access.h"

namespace glint::player {
namespace {

namespace d = display;

// Values are summed in 64 bits and then saturated into int32. For example, x 2147483000 plus w
// 1000 stores INT32_MAX instead of wrapping.
int32_t clamp32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

void command_inputchar(Player& player) {
  const std::string name = read_variable(player);
  need_window(player);
  // No time limit is passed here, unlike INPUTCHARORDELAY.
  set_variable(player, name, wait_for_key_or_click(player, std::nullopt));
}

void command_inputcharordelay(Player& player) {
  const std::string name = read_variable(player);
  // A negative time is no time at all.
  const int32_t milliseconds = std::max(read_number(player), 0);
  need_window(player);
  // The clamped count is never negative, so the unsigned conversion cannot wrap: -5 becomes 0.
  set_variable(player, name, wait_for_key_or_click(player, uint32_t(milliseconds)));
}

// The length is passed on as read. INPUTSTRWIN, by contrast, clamps it to 0..kLineLengthMax.
void command_inputstr(Player& player) {
  const std::string name = read_variable(player);
  const int32_t length = read_number(player);
  const std::string prompt = read_text(player);
  need_window(player);
  remove_pointer(player);
  screen_text_output(player, prompt);
  set_variable(player, name, read_line(player, length));
}

void command_mouseadd(Player& player) {
  const ScreenSettings& s = screen_settings(player);
  const std::string name = read_nonempty_text(player);
  // The adjustment is added before clamping. With adjust_x 10, an area at x 5 with width 20 covers
  // 15 to 35 internally.
  const int64_t x = int64_t{read_number(player)} + s.adjust_x;
  const int64_t y = int64_t{read_number(player)} + s.adjust_y;
  const int64_t w = read_number(player);
  const int64_t h = read_number(player);
  const int32_t bitmap = read_number(player);
  MouseArea area;
  area.name = name;
  area.left = clamp32(x);
  area.top = clamp32(y);
  area.right = clamp32(x + w);
  area.bottom = clamp32(y + h);
  // Bitmap number 0 means the area has no bitmap. Any other number must name an existing bitmap,
  // and its serial is stored alongside the number.
  if (bitmap != 0) {
    const Bitmap* b = find_bitmap(player, bitmap);
    if (!b) report_line_error(player, kBadFrame);
    area.bitmap = bitmap;
    area.bitmap_serial = b->serial;
  }
  InputState& input = input_state(player);
  if (!add_mouse_area(input, area)) report_line_error(player, kCouldNotAddMouseArea);
  // The pointer image is chosen again at the current mouse position, since the new area may lie
  // under it.
  choose_pointer_image(player, input.mouse_x, input.mouse_y);
}

void command_mousearea(Player& player) {
  const std::string name = read_variable(player);
  const InputState& input = input_state(player);
  // The variable gets the name of the area under the stored mouse position, or empty text when
  // there is none.
  const MouseArea* area = mouse_area_at(input, input.mouse_x, input.mouse_y);
  set_variable(player, name, area ? area->name : std::string());
}

void command_mouseremove(Player& player) {
  const std::string name = read_text(player);
  // Unlike MOUSEADD, this command accepts an empty name.
  remove_mouse_area(input_state(player), name);
}

void command_mouseremoveall(Player& player) {
  remove_level_areas(input_state(player));
  // No parameters are read, so only the leading blanks of the remaining parameter text are
  // trimmed.
  trim_left(player.parameters);
}

void command_mousepushandremoveall(Player& player) {
  push_area_level(input_state(player));
  trim_left(player.parameters);
}

void command_mousepop(Player& player) {
  pop_area_level(input_state(player));
  trim_left(player.parameters);
}

// Moves the mouse and the system pointer with it (in window pixels when the
// picture is shown scaled).
void command_mousesetxy(Player& player) {
  const ScreenSettings& s = screen_settings(player);
  const int64_t x = int64_t{read_number(player)} + s.adjust_x;
  const int64_t y = int64_t{read_number(player)} + s.adjust_y;
  InputState& input = input_state(player);
  // The clamped position is stored in the input state before any window check, so the script's
  // mouse position changes even when there is no window.
  clamp_mouse_position(player, x, y, &input.mouse_x, &input.mouse_y);
  const d::Screen& screen = d::screen();
  if (!screen.window || !screen.display) return;
  const d::Display& display = *screen.display;
  const platform::VideoDriver& video = platform::video();
  const platform::WindowHandle window =
      display.dispdib && display.full_screen_window ? display.full_screen_window : display.window;
  platform::Rect client;
  int64_t cx = input.mouse_x, cy = input.mouse_y;
  // Scaling happens only when the client area differs from the picture size. The zero checks keep
  // the division safe from a zero divisor. For a 320x200 picture in a 640x400 client, mouse (100,
  // 50) warps to (200, 100).
  if (video.client_rect(window, &client) && display.width > 0 && display.height > 0 &&
      (client.w != display.width || client.h != display.height)) {
    cx = cx * client.w / display.width;
    cy = cy * client.h / display.height;
  }
  // The driver's warp is optional; without it, only the stored position moves.
  if (video.warp_pointer) video.warp_pointer(window, int32_t(cx), int32_t(cy));
}

void command_mousex(Player& player) {
  const std::string name = read_variable(player);
  // The adjustment is taken off in 64 bits, so the difference cannot overflow.
  store_number(player, name,
               int64_t{input_state(player).mouse_x} - screen_settings(player).adjust_x);
}

void command_mousey(Player& player) {
  const std::string name = read_variable(player);
  store_number(player, name,
               int64_t{input_state(player).mouse_y} - screen_settings(player).adjust_y);
}

void command_mousepresent(Player& player) {
  const std::string name = read_variable(player);
  platform::VideoCaps caps;
  platform::video().capabilities(&caps);
  // Only the video driver's capabilities are consulted: 1 when it reports a mouse, otherwise 0.
  store_number(player, name, caps.has_mouse ? 1 : 0);
}

// The mode number is stored as given, with no range check.
void command_mousemode(Player& player) { input_state(player).mouse_mode = read_number(player); }

}  // namespace

void register_input_commands(CommandTable& table) {
  register_command(table, "INPUTCHAR", command_inputchar);
  register_command(table, "INPUTCHARORDELAY", command_inputcharordelay);
  register_command(table, "INPUTSTR", command_inputstr);
  register_command(table, "MOUSEADD", command_mouseadd);
  register_command(table, "MOUSEAREA", command_mousearea);
  register_command(table, "MOUSEMODE", command_mousemode);
  register_command(table, "MOUSEPOP", command_mousepop);
  register_command(table, "MOUSEPRESENT", command_mousepresent);
  register_command(table, "MOUSEPUSHANDREMOVEALL", command_mousepushandremoveall);
  register_command(table, "MOUSEREMOVE", command_mouseremove);
  register_command(table, "MOUSEREMOVEALL", command_mouseremoveall);
  register_command(table, "MOUSESETXY", command_mousesetxy);
  register_command(table, "MOUSEX", command_mousex);
  register_command(table, "MOUSEY", command_mousey);
  // The box commands register themselves into the same table from their own file.
  register_input_box_commands(table);
}

}  // namespace glint::player
