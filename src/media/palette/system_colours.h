// The 20 reserved system colours of a 256-colour display: entries 0 to 9
// and 246 to 255 of a palette.
#pragma once

#include <cstdint>
#include <cstring>

namespace media {

inline constexpr uint8_t kSystemColoursLow[10][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
inline constexpr uint8_t kSystemColoursHigh[10][3] = {
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};

// Writes the system colours into a 768-byte palette of red, green, blue.
inline void write_system_colours(uint8_t* palette) {
  std::memcpy(palette, kSystemColoursLow, sizeof kSystemColoursLow);
  std::memcpy(palette + 246 * 3, kSystemColoursHigh, sizeof kSystemColoursHigh);
}

}  // namespace media
