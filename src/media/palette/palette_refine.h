// The refinement mode of the palette selection (GFILE_REFINE_PALETTE): the
// colours of the counted frames at full 8 bits per component, k-means
// passes over them that move the freely chosen entries to the centres of
// the colours they draw, and an exact 8-bit nearest-entry mapping for the
// frames drawn with the refined palette.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace media {

// Every colour seen (packed red << 16 | green << 8 | blue) with its count,
// in an open-addressing table. Past kMaxColours different colours the
// table stops growing and is marked full: the refinement is then skipped,
// which keeps memory bounded on long runs of noisy frames.
class ColourHistogram {
 public:
  static constexpr uint32_t kMaxColours = 1u << 20;

  void add(uint32_t rgb, uint64_t n = 1);
  bool full() const { return full_; }
  uint32_t size() const { return used_; }
  // Calls f(rgb, count) for every colour.
  template <typename F>
  void each(F f) const {
    for (size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i]) f(keys_[i] - 1, counts_[i]);
  }

 private:
  void grow();
  std::vector<uint32_t> keys_;  // rgb + 1; 0 is an empty slot
  std::vector<uint32_t> counts_;
  uint32_t used_ = 0;
  bool full_ = false;
};

// Moves palette entries free_first .. free_first + free_count - 1 (inside
// the range first .. first + size - 1, whose other entries stay as they
// are but still draw colours) by weighted Lloyd iterations over the
// histogram, until the squared error improves by less than 1/1000 or
// after 32 passes; a free entry left without colours, or worth much less
// than the largest cluster's error, splits that cluster. When the colours (beyond those of the
// fixed entries) fit into the free entries, they become the free entries and the picture is exact.
// The error never grows.
void refine_palette(uint8_t* palette, int32_t first, int32_t size, int32_t free_first,
                    int32_t free_count, const ColourHistogram& colours);

// The sum over the histogram of count x squared 8-bit distance to the
// nearest entry of the range.
uint64_t palette_error(const uint8_t* palette, int32_t first, int32_t size,
                       const ColourHistogram& colours);

// The entry of the range nearest to an 8-bit colour (the lowest on a tie).
uint8_t nearest_entry_exact(const uint8_t* palette, int32_t first, int32_t size, uint32_t rgb);

// A direct-mapped cache of nearest entries keyed by the whole 24-bit
// colour (tag and entry in one word), for the refined output mapping. A
// miss searches the entries sorted along their widest component.
struct ExactColourCache {
  static constexpr uint32_t kSlots = 1u << 18;
  std::vector<uint64_t> slots;  // (rgb + 1) << 8 | entry; 0 is empty
  // The range's entries sorted along `axis`: red, green, blue and the
  // entry of each; empty until the first miss after a clear.
  std::vector<std::array<int32_t, 4>> sorted;
  int axis = 0;

  void clear() {
    std::fill(slots.begin(), slots.end(), uint64_t(0));
    sorted.clear();
  }
  uint8_t lookup(const uint8_t* palette, int32_t first, int32_t size, uint32_t rgb) {
    if (slots.empty()) {
      slots.assign(kSlots, 0u);
      sorted.clear();
    }
    const uint32_t slot = (rgb * 2654435761u) >> 14;
    uint64_t& s = slots[slot];
    if ((s >> 8) == uint64_t(rgb) + 1) return uint8_t(s);
    const uint8_t k = miss(palette, first, size, rgb);
    s = (uint64_t(rgb) + 1) << 8 | k;
    return k;
  }
  // nearest_entry_exact, through `sorted`.
  uint8_t miss(const uint8_t* palette, int32_t first, int32_t size, uint32_t rgb);
};

}  // namespace media
