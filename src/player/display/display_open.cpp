// Choosing the display mode and building the Display record.
#include <algorithm>

#include "player/display/display.h"

namespace glint::player::display {

// Indexed by mode number; display_description shows mode 5 as "DIBSection" instead of its entry
// here.
const char* const kModeNames[6] = {
    "Automatic",
    "Full screen 320x240",
    "Full screen 320x200",
    "Full screen 320x200 direct",
    "Standard Windows DIBs",
    "WinG",
};

namespace {

// The colours a palette screen keeps for itself, first the low ones from
// entry 0 up, then the high ones ending at entry 255.
constexpr uint8_t kLowStatic[10][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
constexpr uint8_t kHighStatic[10][3] = {
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};

// Largest picture width or height accepted; the output may be up to four times this.
constexpr int32_t kMaxPicture = 8192;

// A scaled picture never goes full screen, and neither does any mode other than 1 or 2.
bool full_screen_fits(const platform::VideoCaps& caps, int mode, int32_t width, int32_t height,
                      bool scaled) {
  if (!caps.full_screen || scaled) return false;
  if (mode == kModeFull320x240) return width <= 320 && height <= 240;
  if (mode == kModeFull320x200) return width <= 320 && height <= 200;
  return false;  // mode 3 writes into video memory, which no platform here offers
}

}  // namespace

size_t rect_capacity_for(int32_t width, int32_t height) {
  // One rectangle per 64 x 4 block, halved, at least 16: 640 x 480 gives 10 * 120 / 2 = 600, while
  // 100 x 100 gives 16; negative sizes count as 0.
  const int64_t n = (int64_t{std::max(width, 0)} / 64) * (int64_t{std::max(height, 0)} / 4) / 2;
  return size_t(std::max<int64_t>(16, n));
}

int choose_mode(const platform::VideoCaps& caps, uint32_t request, int32_t width, int32_t height,
                int32_t out_width, int32_t out_height, bool* accelerate) {
  // Cleared first so a rejected request or a non-DIBSection mode leaves it false.
  if (accelerate) *accelerate = false;
  const int asked = int(request & kRequestModeMask);
  if (asked > kModeDibSection) return 0;
  const bool scaled = out_width != width || out_height != height;
  // Automatic walks down from mode 5 and takes the first accepted mode, which is always 5 since it
  // is accepted unconditionally; a named mode is tried alone and a refusal returns 0 at once.
  for (int mode = asked == kModeAutomatic ? kModeDibSection : asked; mode >= 1; --mode) {
    bool accepted = false;
    if (mode == kModeDibSection) {
      accepted = true;
      // The accelerated copy writes 1x or 2x into a 16-bit surface. A
      // true-colour screen shows the palette at full 8 bits per component,
      // which the surface would cut to 5 or 6: there the plain path draws.
      const bool exact = !scaled || (out_width == 2 * width && out_height == 2 * height);
      const bool palette_or_16_bit = caps.bits_per_pixel >= 8 && caps.bits_per_pixel <= 16;
      if (accelerate)
        *accelerate = exact && palette_or_16_bit && !(request & kRequestNoAcceleration) &&
                      (caps.surface_format == platform::kSurface565 ||
                       caps.surface_format == platform::kSurface555);
    } else if (mode == kModeDib) {
      accepted = true;
    } else {
      accepted = full_screen_fits(caps, mode, width, height, scaled);
    }
    if (accepted) return mode;
    if (asked != kModeAutomatic) return 0;
  }
  return 0;
}

std::unique_ptr<Display> display_open(platform::WindowHandle window, uint32_t request,
                                      int32_t width, int32_t height, int32_t out_width,
                                      int32_t out_height) {
  if (width <= 0 || height <= 0 || width > kMaxPicture || height > kMaxPicture) return nullptr;
  if (out_width <= 0 || out_height <= 0 || out_width > 4 * kMaxPicture ||
      out_height > 4 * kMaxPicture)
    return nullptr;
  const platform::VideoDriver& video = platform::video();
  platform::VideoCaps caps;
  video.capabilities(&caps);
  bool accelerate = false;
  const int mode = choose_mode(caps, request, width, height, out_width, out_height, &accelerate);
  if (mode == 0) return nullptr;

  auto d = std::make_unique<Display>();
  d->mode = mode;
  d->dispdib = mode <= kModeFull320x200Direct;
  d->width = width;
  d->height = height;
  // Rounds up to a multiple of 8, e.g. 321 becomes 328.
  d->pitch = (width + 7) & ~7;
  // Mode 1 pads a picture of 200 lines or fewer to 204 buffer lines.
  d->buffer_height = mode == kModeFull320x240 && height <= 200 ? 204 : height;
  d->out_width = out_width;
  d->out_height = out_height;
  d->scaled = out_width != width || out_height != height;
  // The depth is clamped to 1 to 24 bits, so a 4-bit screen gives 16 colours and palette size 16,
  // and 8 bits or more give 256.
  const int bits = std::clamp(caps.bits_per_pixel, 1, 24);
  d->screen_colours = uint32_t{1} << bits;
  d->palette_size = d->screen_colours >= 256 ? 256 : int(d->screen_colours);
  // Only a 256-colour screen keeps colours of its own, half at each end.
  const int reserved = caps.bits_per_pixel == 8 ? std::clamp(caps.reserved_colours / 2, 0, 127) : 0;
  d->static_low = reserved;
  d->static_high = 256 - reserved;
  for (int i = 0; i < reserved; ++i) {
    if (i < 10) std::copy_n(kLowStatic[i], 3, &d->system_colours[size_t(i) * 3]);
    // Only the first 10 entries at each end get a table colour; reversing the high table puts its
    // last row at entry 255 and fills downward, and any further reserved entries stay zero.
    if (i < 10) std::copy_n(kHighStatic[9 - i], 3, &d->system_colours[size_t(255 - i) * 3]);
  }
  // Converts the triples to blue, green, red order; the spare byte keeps its zero.
  for (int i = 0; i < 256; ++i) {
    d->palette[size_t(i) * 4] = d->system_colours[size_t(i) * 3 + 2];
    d->palette[size_t(i) * 4 + 1] = d->system_colours[size_t(i) * 3 + 1];
    d->palette[size_t(i) * 4 + 2] = d->system_colours[size_t(i) * 3];
  }
  d->shown = d->system_colours;
  // Full-screen buffers are bottom-up; window buffers are top-down.
  d->top_down = !d->dispdib;
  d->bits.assign(size_t(d->pitch) * size_t(d->buffer_height), 0);
  d->rect_capacity = rect_capacity_for(width, height);
  d->buffer_kind = kBufferBounds;
  // Rectangle lists are used only when each output dimension is a whole multiple of a quarter of
  // the picture's: 320 to 640 or 400 qualifies, 320 to 500 does not.
  if (mode == kModeDibSection && (4 * int64_t{out_width}) % width == 0 &&
      (4 * int64_t{out_height}) % height == 0)
    d->buffer_kind = kBufferRects;
  d->window = window;

  if (d->dispdib) {
    // The full-screen window shows the whole buffer at its own size, letterboxed.
    d->full_screen_window = video.create_window(
        "", 0, 0, d->pitch, d->buffer_height, platform::kStyleFullScreen | platform::kStyleTopmost);
    // A failed full-screen window discards the whole record.
    if (!d->full_screen_window) return nullptr;
    if (window) video.show_window(window, platform::kShowMinimized);
    video.show_window(d->full_screen_window, platform::kShowNormal);
    return d;
  }

  if (accelerate) {
    uint32_t flags = kCopierOneX;
    // Smooth wins over interlace, and doubling is the default for a scaled copy.
    if (d->scaled)
      flags = (request & kRequestSmooth)      ? kCopierSmooth
              : (request & kRequestInterlace) ? kCopierInterlace
                                              : kCopierDouble;
    flags |= caps.surface_format == platform::kSurface565 ? kCopier565 : kCopier555;
    // A surface that cannot be locked now never will be: drop the acceleration.
    platform::Surface probe;
    // Without a presentation window the copy stays on the plain path.
    if (window && video.lock_surface(window, &probe)) {
      video.unlock_surface(window, platform::Rect{});
      d->pointer_probe = caps.has_mouse && caps.pointer_over_surface ? 1 : 0;
      d->surface_format = caps.surface_format;
      d->copier = copier_open(flags);
      // Makes draw copy the whole picture on its first accelerated pass.
      d->was_covered = true;  // the first copy covers everything
    }
  }
  return d;
}

void display_close(std::unique_ptr<Display>& display) {
  if (!display) return;
  // Only the full-screen window is destroyed here; the presentation window is left to its owner.
  if (display->full_screen_window) platform::video().destroy_window(display->full_screen_window);
  display.reset();
}

uint8_t* display_row(Display& d, int32_t y) {
  // Bottom-up buffers count rows from the end: with 204 buffer lines, y 0 is row 203.
  const int64_t row = d.top_down ? y : int64_t{d.buffer_height} - 1 - y;
  return d.bits.data() + row * d.pitch;
}

int64_t display_row_step(const Display& d) { return d.top_down ? d.pitch : -int64_t{d.pitch}; }

platform::Picture8 display_picture(const Display& d) {
  // Bottom-up buffers keep their top line last in memory.
  const uint8_t* top =
      d.top_down ? d.bits.data() : d.bits.data() + int64_t{d.buffer_height - 1} * d.pitch;
  // A bottom-up picture gets a negative step so callers still walk from the top line.
  return platform::Picture8{top, int32_t(display_row_step(d)), d.pitch, d.buffer_height};
}

std::string display_description(const Display& d) {
  std::string text = d.mode == kModeDibSection ? "DIBSection" : kModeNames[d.mode];
  if (d.copier) text += " with accelerated blitting (" + copier_describe(*d.copier) + ")";
  return text;
}

bool display_has_focus(const Display& d) {
  // In full-screen modes the user looks at the full-screen window, so its focus is the one tested.
  return platform::video().has_focus(d.dispdib ? d.full_screen_window : d.window);
}

}  // namespace glint::player::display
