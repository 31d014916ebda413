// The built-in 8 x 16 font: character codes 32-175 in the IBM PC code page
// 437 layout, 16 rows a glyph, the leftmost pixel in the top bit. The player
// draws screen text with it; the status window draws its lines with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace glint::platform {

inline constexpr int kBuiltinFirst = 32;
inline constexpr int kBuiltinLast = 175;
inline constexpr size_t kBuiltinGlyphs = kBuiltinLast - kBuiltinFirst + 1;
extern const std::array<uint8_t, kBuiltinGlyphs * 16> kBuiltinFontBits;

}  // namespace glint::platform
