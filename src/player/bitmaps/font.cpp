/*
 * Stores and draws 1-bit glyph fonts. A Font holds packed glyph rows, or no bits at all to mean
 * the built-in table, and font_glyph_row finds any glyph row in either. font_from_pixels builds a
 * complete new Font from an 8-bit picture and swaps it in only once every cell is cut. render_text
 * walks the target row by row, fetches each character's glyph row through font_glyph_row and clips
 * every pixel to the target.
 */
#include "player/bitmaps/font.h"

#include <algorithm>

namespace glint::player {
namespace {

// Caps each cell side so the bit buffer stays bounded: at most 256 glyphs x 1024 rows x 128 bytes,
// or 33,554,432 bytes.
constexpr int kMaxGlyphSide = 1024;

}  // namespace

Font builtin_font() { return Font{}; }

// Rows are padded to whole bytes, so a width of 10 takes (10 + 7) / 8 = 2 bytes and 8 takes 1.
int font_row_bytes(const Font& font) { return (font.width + 7) / 8; }

const uint8_t* font_glyph_row(const Font& font, int code, int row) {
  // A code below first or above last falls back to glyph 0, the font's first glyph, rather than
  // reading outside the bits.
  const int glyph = code < font.first || code > font.last ? 0 : code - font.first;
  const size_t offset =
      (size_t(glyph) * size_t(font.height) + size_t(row)) * size_t(font_row_bytes(font));
  // With no bits of its own the font reads the built-in table, using the same offset arithmetic.
  return (font.bits.empty() ? kBuiltinFontBits.data() : font.bits.data()) + offset;
}

bool font_from_pixels(Font& font, const uint8_t* pixels, int32_t picture_width,
                      int32_t picture_height, int64_t pitch, int w, int h, int first, int last) {
  // A refused call returns before anything is built, so the caller's font is untouched.
  if (w < 1 || h < 1 || w > kMaxGlyphSide || h > kMaxGlyphSide || first < 0 || first > last ||
      last > 255)
    return false;
  // The new font is built separately and moved in at the end, so the old font stays usable until
  // every cell is cut.
  Font next;
  next.width = w;
  next.height = h;
  next.first = first;
  next.last = last;
  const int row_bytes = font_row_bytes(next);
  next.bits.assign(size_t(last - first + 1) * size_t(h) * size_t(row_bytes), 0);
  // A pixel outside the picture reads as unset, and a null picture gives a font of blank glyphs.
  auto pixel = [&](int64_t x, int64_t y) -> bool {
    if (!pixels || x < 0 || y < 0 || x >= picture_width || y >= picture_height) return false;
    return pixels[y * pitch + x] != 0;
  };
  int64_t cell_x = 0, cell_y = 0;
  for (int code = first; code <= last; ++code) {
    uint8_t* glyph = next.bits.data() + size_t(code - first) * size_t(h) * size_t(row_bytes);
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col)
        if (pixel(cell_x + col, cell_y + row))
          glyph[size_t(row) * size_t(row_bytes) + size_t(col / 8)] |= uint8_t(0x80 >> (col % 8));
    cell_x += w;
    // A new row starts once the next cell's left edge reaches the width. With width 100 and w 30,
    // cells start at 0, 30, 60 and 90, then at 0 one cell height lower; the cell at 90 reads as
    // blank past column 99.
    if (cell_x >= picture_width) {
      cell_x = 0;
      cell_y += h;
    }
  }
  font = std::move(next);
  return true;
}

void render_text(const Font& font, std::string_view text, const TextColours& colours,
                 const TextTarget& target, int32_t x, int32_t y) {
  if (!target.pixels || text.empty()) return;
  // A text colour equal to the transparent one switches the background on, so a call always draws
  // one of the two colours.
  const bool draw_text = colours.text != colours.transparent;
  const bool draw_back = !draw_text || colours.back != colours.transparent;
  for (int row = 0; row < font.height; ++row) {
    const int64_t ty = int64_t{y} + row;
    if (ty < 0 || ty >= target.height) continue;
    uint8_t* line = target.pixels + ty * target.pitch;
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t* bits = font_glyph_row(font, uint8_t(text[i]), row);
      const int64_t cell = int64_t{x} + int64_t(i) * font.width;
      // Cells are laid left to right; once a cell starts at or past the right edge, the rest of
      // the text is skipped for this row.
      if (cell >= target.width) break;
      for (int col = 0; col < font.width; ++col) {
        const int64_t tx = cell + col;
        if (tx < 0 || tx >= target.width) continue;
        const bool set = bits[col / 8] & (0x80 >> (col % 8));
        if (set && draw_text)
          line[tx] = colours.text;
        else if (!set && draw_back)
          line[tx] = colours.back;
      }
    }
  }
}

}  // namespace glint::player
