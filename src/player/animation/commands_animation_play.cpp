// ANIMATIONPLAY: plays an animation file, or an open animation, from start
// to end a number of times, with the flags' background save and restore,
// merging, fades and Escape handling.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "glinter/frame_wait.h"
#include "glinter/sound_hook.h"
#include "platform/platform.h"
#include "player/animation/commands_animation.h"
#include "player/display/commands_screen.h"
#include "player/display/display_blit.h"
#include "player/display/display_palette.h"
#include "player/display/fades.h"
#include "player/display/screen.h"
#include "player/engine/error_report.h"
#include "player/engine/idle_wait.h"
#include "player/engine/parameters.h"
#include "player/input/pointer.h"
#include "player/engine/script_text.h"
#include "player/engine/token_reader.h"
#include "player/engine/variable_access.h"

namespace glint::player {
namespace {

namespace d = display;

constexpr uint32_t kNoSkip = 0x1;
constexpr uint32_t kWholeFile = 0x2;
constexpr uint32_t kNoWait = 0x4;
constexpr uint32_t kOffScreen = 0x8;
constexpr uint32_t kSaveBackground = 0x10;
constexpr uint32_t kFadeIn = 0x20;
constexpr uint32_t kFadeOut = 0x40;
constexpr uint32_t kEscapeEnds = 0x80;
constexpr uint32_t kMerge = 0x100;
constexpr uint32_t kIgnorePalettes = 0x200;
constexpr uint32_t kWithoutWindow = 0x400;
constexpr int kEscape = 27;

// The screen under the animation and the screen palette, as they were when
// the play began.
struct SavedBackground {
  bool saved = false;
  d::ScreenPatch patch;  // the part of the animation's rectangle on the screen
  d::Rgb768 palette{};
};

SavedBackground save_background(d::Display& display, int64_t x, int64_t y, int64_t w, int64_t h) {
  SavedBackground b;
  b.saved = true;
  b.patch = d::save_screen_patch(display, x, y, w, h);
  b.palette = d::screen().palette;
  return b;
}

void restore_background(Player& player, const SavedBackground& b) {
  if (!b.saved) return;
  d::Screen& s = d::screen();
  if (b.palette != s.palette) {
    d::apply_screen_palette(b.palette, player.palette_locks);
    ++s.palette_changes;
  }
  if (d::Display* display = d::window_display()) d::restore_screen_patch(*display, b.patch);
}

// Where the frame's pixels are the transparent colour the saved background
// shows through; the result goes to the screen at (x, y).
void merge_to_screen(const std::vector<uint8_t>& frame, int32_t width, int64_t x, int64_t y,
                     const SavedBackground& b, uint8_t transparent) {
  d::Display* display = d::window_display();
  if (!display || !d::patch_fits(*display, b.patch)) return;
  const ScreenArea& a = b.patch.area;
  for (int32_t row = 0; row < a.h; ++row) {
    const int64_t frame_row = a.y + row - y;
    const uint8_t* from = frame.data() + frame_row * width + (a.x - x);
    const uint8_t* under = b.patch.row(row);
    uint8_t* to = d::display_row(*display, a.y + row) + a.x;
    for (int32_t i = 0; i < a.w; ++i) to[i] = from[i] == transparent ? under[i] : from[i];
  }
  d::display_blit(*display, 0, 0, a.x, a.y, a.w, a.h);
}
void start_black(Player& player) {
  d::Screen& s = d::screen();
  for (std::size_t i = 0; i < 256; ++i)
    if (!player.palette_locks[i]) std::fill_n(&s.palette[i * 3], 3, uint8_t{0});
  if (s.display) d::display_set_palette(*s.display, s.palette.data(), 0);
  ++s.palette_changes;
}

// The sound output's service and window messages; held here while
// auto-pause is on and the window has lost the focus.
void service_and_pause(Player& player) {
  for (;;) {
    // The service hook feeds the sound output and dispatches the messages.
    if (player.hooks.service)
      player.hooks.service(player);
    else
      d::pump_messages();
    const bool paused = player.auto_pause && player.hooks.window_lacks_focus &&
                        player.hooks.window_lacks_focus(player);
    if (!paused) return;
    sleep_until_due(kNoDeadline);  // until the focus comes back
  }
}

// One frame period in microseconds (a negative period counts in units of
// 10 microseconds).
uint64_t frame_period_micros(const Glint& glint) {
  const int64_t period = glint.frame_period;
  return uint64_t(period > 0 ? period * 1000 : -period * 10);
}

// The last frame stays for its period (unless the play does not wait,
// flag 0x4) and until the animation's sound has been heard to its end: the
// device drains what the tracks hold before the animation closes, so the
// play lasts as long as the animation and no sample is cut. A device that
// stops playing holds the play no longer than its sound would take and one
// period more.
void hold_last_frame(Player& player, Glint* glint, bool for_its_period) {
  const uint64_t start = platform::micros();
  const uint64_t period = frame_period_micros(*glint);
  const uint64_t shown_until = start + (for_its_period ? period : 0);
  const uint64_t limit = shown_until + glinter::sound_left_micros(glint) + period;
  for (;;) {
    const uint64_t now = platform::micros();
    const uint64_t sound_left = glinter::sound_left_micros(glint);
    if (now >= limit || (now >= shown_until && sound_left == 0)) return;
    idle_wait(player, std::min(limit, std::max(shown_until, now + sound_left)));
  }
}

// Holds the sound output while a fade-in holds the first picture, so the
// sound starts with the moving picture instead of running dry under the
// fade (which would cost a pre-roll of silence).
class SoundHold {
 public:
  explicit SoundHold(bool on) : on_(on) {
    if (on_) glinter::hold_sound_output(true);
  }
  ~SoundHold() { release(); }
  SoundHold(const SoundHold&) = delete;
  SoundHold& operator=(const SoundHold&) = delete;
  void release() {
    if (on_) glinter::hold_sound_output(false);
    on_ = false;
  }

 private:
  bool on_;
};

struct PlayRequest {
  int64_t x = 0, y = 0;  // where the picture goes (already placed)
  int64_t count = 1;
  uint32_t flags = 0;
};

void play(Player& player, Glint* glint, const PlayRequest& request) {
  const uint32_t flags = request.flags;
  const bool draw = !(flags & kWithoutWindow);
  const int32_t width = int32_t(std::min<uint32_t>(glint->width, INT32_MAX));
  const int32_t height = int32_t(std::min<uint32_t>(glint->height, INT32_MAX));
  const uint8_t transparent = player.text_trans_color;
  if (draw) remove_pointer(player);

  SavedBackground background;
  std::vector<uint8_t> off_screen;    // the merge's picture
  std::vector<uint8_t> frame_buffer;  // a picture partly left of or above the screen
  const bool merge = draw && (flags & kMerge);
  if (d::Display* display = draw ? d::window_display() : nullptr) {
    if (flags & (kSaveBackground | kMerge))
      background = save_background(*display, request.x, request.y, width, height);
    if (merge) off_screen.assign(std::size_t(width) * std::size_t(height), 0);
  }
  if (flags & kFadeIn) start_black(player);

  bool fade_in = flags & kFadeIn;
  int64_t passes_left = request.count;
  for (;;) {
    service_and_pause(player);
    // Pointed at the buffer again every frame: messages may have taken the
    // window (and its buffer) away.
    FrameOutput output;
    if (!draw || !d::window_display())
      output = bind_no_output(glint);
    else if (merge)
      output = bind_buffer_output(glint, off_screen.data(), width, height);
    else
      output = bind_screen_output(glint, request.x, request.y, frame_buffer);
    // The frame's palette is known before it is decoded.
    const bool fades_now = fade_in && glint->palette_updated && !(flags & kIgnorePalettes);
    SoundHold hold(fades_now);
    GlintDecodeFrame(glint);
    if (glint->palette_updated && !(flags & kIgnorePalettes)) {
      if (fade_in) {
        show_decoded_frame(glint, output);  // drawn in black first
        d::Rgb768 target;
        std::memcpy(target.data(), glint->palette, target.size());
        d::fade_in_palette(target, player.palette_locks, player.fade_speed);
        fade_in = false;
        hold.release();
      } else {
        update_screen_palette(player, *glint);
      }
    }
    show_decoded_frame(glint, output);
    if (merge && output.kind == FrameOutput::Kind::kBuffer)
      merge_to_screen(off_screen, width, request.x, request.y, background, transparent);
    if (flags & kEscapeEnds) {
      d::pump_messages();
      const int key = d::key_queue_pop(d::screen().keys);
      if (key == kEscape) break;
      if (key == d::kKeyClose) {
        // Closing the window ends the play too, and the close stays queued
        // for the script, alone: dropped like other keys, it would leave the
        // script no way to learn that the user wants to leave.
        while (d::key_queue_pop(d::screen().keys) >= 0) {
        }
        d::key_queue_push(d::screen().keys, d::kKeyClose);
        break;
      }
    }
    if (is_last_frame(*glint) && --passes_left == 0) {
      hold_last_frame(player, glint, !(flags & kNoWait));
      break;
    }
    GlintAdvanceFrame(glint);
    if (!(flags & kNoWait)) {
      // Asleep until the frame is due, the sound output fed meanwhile.
      while (GlintCheckWait(glint))
        idle_wait(player, platform::micros() + glinter::frame_due_in_micros(glint));
    }
  }
  bind_no_output(glint);  // the buffers below go now
  off_screen.clear();
  if (flags & kFadeOut) d::fade_out_palette(player.palette_locks, player.fade_speed);
  restore_background(player, background);
}

void command_animationplay(Player& player) {
  const std::string name = read_variable(player);
  const int32_t x = read_number(player), y = read_number(player);
  const int32_t count = read_number(player);
  uint32_t flags = uint32_t(read_number(player));
  std::string source;
  const TokenKind kind = read_token(player, source, true);
  if (kind == TokenKind::kEnd) report_line_error(player, kNeedParameter);

  const ScreenSettings& settings = screen_settings(player);
  d::Display* display = d::window_display();
  if (!(flags & kWithoutWindow) && !display) report_plain_error(player, kNoWindow);
  if (count == 0) {
    set_variable(player, name, "1");
    return;
  }

  AnimationEntry* entry =
      kind == TokenKind::kNumber ? find_animation(player, text_to_int32(source)) : nullptr;
  GlintHandle opened;
  Glint* glint = nullptr;
  if (entry) {
    glint = entry->glint.get();
    if (entry->rewind) {
      entry->rewind = false;
      GlintAdvanceFrame(glint);
    }
  } else {
    uint32_t open_flags = animation_table(player).track_set;
    if (flags & kNoSkip) open_flags |= GLINT_NO_SKIP;
    if (flags & kWholeFile) open_flags |= GLINT_WHOLE_FILE;
    opened.reset(GlintOpen(animation_file_name(source).c_str(), open_flags, -1));
    if (!opened) {
      set_variable(player, name, "0");
      return;
    }
    glint = opened.get();
  }
  // Decoding off-screen for a copy to the corner is for displays whose
  // buffer is video memory; this system's displays never are.
  flags &= ~kOffScreen;

  // The adjustment is added to a given position but not taken back off a
  // centred one.
  const int32_t screen_width = display ? display->width : script_screen_width();
  const int32_t screen_height = display ? display->height : script_screen_height();
  PlayRequest request;
  request.x = x == -1 ? centred_or_aligned_x(-1, glint->width, screen_width, settings.adjust_x)
                      : (int64_t{x} + settings.adjust_x) & ~int64_t{3};
  request.y = y == -1 ? centred_or_kept_y(-1, glint->height, screen_height, settings.adjust_y)
                      : int64_t{y} + settings.adjust_y;
  request.count = count;
  request.flags = flags;
  play(player, glint, request);

  // An open animation goes back to drawing where it drew before.
  if (entry) bind_entry_output(player, *entry);
  set_variable(player, name, "1");
}

}  // namespace

void register_animation_play_command(CommandTable& table) {
  register_command(table, "ANIMATIONPLAY", command_animationplay);
}

}  // namespace glint::player
