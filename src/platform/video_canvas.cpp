/*
 * Keeps a window's client area in memory as a Canvas of 0x00RRGGBB pixels, with an optional 16-bit
 * surface of the same size beside it. 8-bit pictures are scaled through a palette straight into
 * the RGB pixels. A locked surface is written by the caller and converted from 565 or 555 into the
 * RGB pixels on unlock. Every drawing routine first clips its rectangle to the canvas with
 * clip_rect, and the RGB pixels are what gets read out, shown or saved as PPM.
 */
#include "platform/video_canvas.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "platform/safe_output.h"

namespace glint::platform {

// Works in 64 bits so x + w cannot overflow, and a negative width or height counts as 0; e.g. {-5,
// 10, 20, 5} on 640x480 gives {0, 10, 15, 5}.
Rect clip_rect(Rect r, int32_t width, int32_t height) {
  const int64_t x0 = std::max<int64_t>(r.x, 0);
  const int64_t y0 = std::max<int64_t>(r.y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{r.x} + std::max<int32_t>(r.w, 0), width);
  const int64_t y1 = std::min<int64_t>(int64_t{r.y} + std::max<int32_t>(r.h, 0), height);
  // An empty result keeps the clamped corner with zero size, so callers' row loops run zero times.
  if (x1 <= x0 || y1 <= y0) return Rect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), 0, 0};
  return Rect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
              static_cast<int32_t>(y1 - y0)};
}

void canvas_resize(Canvas& canvas, int32_t width, int32_t height) {
  canvas.width = std::max(width, 0);
  canvas.height = std::max(height, 0);
  const size_t count = size_t(canvas.width) * size_t(canvas.height);
  // Every pixel goes back to black, even where the old and new sizes overlap.
  canvas.rgb.assign(count, 0);
  // The surface is kept in step only if a lock already created it; otherwise it stays empty until
  // the next lock.
  if (!canvas.surface.empty()) canvas.surface.assign(count, 0);
}

Rect canvas_present8(Canvas& canvas, const Picture8& picture, Rect src, Rect dst, Rect clip,
                     const uint8_t* palette_rgb) {
  // Returns the part of the canvas actually written, or an empty Rect when nothing is drawn.
  if (!picture.top_row || !palette_rgb || picture.width <= 0 || picture.height <= 0) return {};
  // The scale comes from the rectangles as asked; only the pixels that fall
  // inside both the picture and the canvas are touched.
  if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) return {};
  Rect out = clip_rect(dst, canvas.width, canvas.height);
  // The clip rectangle, relative to the canvas, narrows it further.
  const int64_t cx1 =
      std::min<int64_t>(int64_t{out.x} + out.w, int64_t{clip.x} + std::max(clip.w, 0));
  const int64_t cy1 =
      std::min<int64_t>(int64_t{out.y} + out.h, int64_t{clip.y} + std::max(clip.h, 0));
  const int64_t cx0 = std::max<int64_t>(out.x, clip.x), cy0 = std::max<int64_t>(out.y, clip.y);
  if (cx1 <= cx0 || cy1 <= cy0) return {};
  out = Rect{int32_t(cx0), int32_t(cy0), int32_t(cx1 - cx0), int32_t(cy1 - cy0)};
  if (out.w == 0 || out.h == 0) return {};
  // The palette is packed once so the inner loop needs one table lookup per pixel.
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = uint32_t{palette_rgb[i * 3]} << 16 | uint32_t{palette_rgb[i * 3 + 1]} << 8 |
                 palette_rgb[i * 3 + 2];
  // Source columns are worked out once and reused on every row; -1 marks a column outside the
  // picture.
  std::vector<int32_t> columns(size_t(out.w));
  for (int32_t i = 0; i < out.w; ++i) {
    // With src.w 320 and dst.w 640, output column 5 maps to 5 * 320 / 640 = 2 (truncated), so each
    // source pixel fills two columns.
    const int64_t sx = int64_t{src.x} + (int64_t{out.x} + i - dst.x) * src.w / dst.w;
    columns[size_t(i)] = sx < 0 || sx >= picture.width ? -1 : static_cast<int32_t>(sx);
  }
  for (int32_t j = 0; j < out.h; ++j) {
    const int64_t sy = int64_t{src.y} + (int64_t{out.y} + j - dst.y) * src.h / dst.h;
    // Rows outside the picture are skipped and leave the canvas unchanged.
    if (sy < 0 || sy >= picture.height) continue;
    // A negative pitch walks upward from top_row for a picture stored bottom line first.
    const uint8_t* row = picture.top_row + sy * int64_t{picture.pitch};
    uint32_t* target = canvas.rgb.data() + size_t(out.y + j) * size_t(canvas.width) + size_t(out.x);
    for (int32_t i = 0; i < out.w; ++i)
      if (columns[size_t(i)] >= 0) target[i] = colours[row[columns[size_t(i)]]];
  }
  return out;
}

void canvas_fill_black(Canvas& canvas, Rect area) {
  const Rect r = clip_rect(area, canvas.width, canvas.height);
  // The surface is blackened too when it matches the canvas, so a later unlock cannot bring back
  // old pixels there.
  const bool surface = canvas.surface.size() == canvas.rgb.size();
  for (int32_t j = 0; j < r.h; ++j) {
    const ptrdiff_t start = ptrdiff_t(size_t(r.y + j) * size_t(canvas.width) + size_t(r.x));
    std::fill_n(canvas.rgb.begin() + start, r.w, 0u);
    if (surface) std::fill_n(canvas.surface.begin() + start, r.w, uint16_t{0});
  }
}

// A zeroed surface is made only when its size does not match the canvas; the recorded format is
// what unlock decodes, and the pitch is width * 2 bytes.
Surface canvas_surface(Canvas& canvas, uint32_t format) {
  const size_t count = size_t(canvas.width) * size_t(canvas.height);
  if (canvas.surface.size() != count) canvas.surface.assign(count, 0);
  canvas.surface_format = format;
  return Surface{canvas.surface.data(), canvas.width * 2, canvas.width, canvas.height, format};
}

// Each component is widened by repeating its top bits below, so 31 becomes 248 | 7 = 255; any
// format other than 555 decodes as 565.
uint32_t rgb_from_16(uint16_t pixel, uint32_t format) {
  uint32_t r, g, b;
  if (format == kSurface555) {
    r = (pixel >> 10) & 31;
    g = (pixel >> 5) & 31;
    b = pixel & 31;
    g = (g << 3) | (g >> 2);
  } else {
    r = (pixel >> 11) & 31;
    g = (pixel >> 5) & 63;
    b = pixel & 31;
    g = (g << 2) | (g >> 4);
  }
  r = (r << 3) | (r >> 2);
  b = (b << 3) | (b >> 2);
  return r << 16 | g << 8 | b;
}

Rect canvas_surface_to_rgb(Canvas& canvas, Rect dirty) {
  const Rect r = clip_rect(dirty, canvas.width, canvas.height);
  // Without a surface of the canvas's size nothing is copied.
  if (canvas.surface.size() != canvas.rgb.size()) return {};
  for (int32_t j = 0; j < r.h; ++j) {
    const size_t base = size_t(r.y + j) * size_t(canvas.width) + size_t(r.x);
    for (int32_t i = 0; i < r.w; ++i)
      canvas.rgb[base + size_t(i)] =
          rgb_from_16(canvas.surface[base + size_t(i)], canvas.surface_format);
  }
  return r;
}

// The caller supplies width * height * 3 bytes, filled rows top to bottom.
void canvas_read_rgb(const Canvas& canvas, uint8_t* rgb) {
  for (uint32_t pixel : canvas.rgb) {
    *rgb++ = uint8_t(pixel >> 16);
    *rgb++ = uint8_t(pixel >> 8);
    *rgb++ = uint8_t(pixel);
  }
}

// False when the file cannot be opened; otherwise whatever safe_output_commit reports.
bool write_ppm(const std::string& path, const Canvas& canvas) {
  glint::platform::SafeOutput output;
  if (!glint::platform::safe_output_open(output, path)) return false;
  std::vector<uint8_t> bytes(canvas.rgb.size() * 3);
  canvas_read_rgb(canvas, bytes.data());
  std::fprintf(output.file, "P6\n%d %d\n255\n", canvas.width, canvas.height);
  std::fwrite(bytes.data(), 1, bytes.size(), output.file);
  return glint::platform::safe_output_commit(output);  // checks every write
}

}  // namespace glint::platform
