// Colour conversion between 8-bit palette images and 24-bit images:
// palette lookup one way; median-cut palette choice and nearest-colour
// mapping the other way.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "image/image_validate.h"
#include "orxutil/image.h"

namespace image {

namespace {

FormatLock& convert_lock() {
  static FormatLock lock;
  return lock;
}

int32_t area_width(const ImageRecord& image) { return image.right - image.left + 1; }
int32_t area_height(const ImageRecord& image) { return image.bottom - image.top + 1; }

// 5-5-5 colour index of a blue, green, red pixel: red x 1024 + green x 32 + blue.
inline uint32_t index555(const uint8_t* bgr) {
  return uint32_t(bgr[2] >> 3) << 10 | uint32_t(bgr[1] >> 3) << 5 | uint32_t(bgr[0] >> 3);
}
inline int component555(uint32_t index, int c) {  // c: 0 red, 1 green, 2 blue
  return int(index >> (10 - 5 * c)) & 31;
}

// The component of widest range: green when its range exceeds both others,
// else red when it exceeds blue's, else blue. 0 red, 1 green, 2 blue.
int widest(const int (&range)[3]) {
  if (range[1] > std::max(range[0], range[2])) return 1;
  return range[0] > range[2] ? 0 : 2;
}

struct Box {
  uint32_t start = 0;  // into the list of occupied colours
  uint32_t count = 0;
  uint64_t total = 0;  // pixels
};

// Diminishing-increment insertion sort (increments ..., 40, 13, 4, 1) of the
// colours by one component, largest first.
void sort_descending(uint16_t* colours, uint32_t count, int component) {
  uint32_t increment = 1;
  while (increment <= count) increment = 3 * increment + 1;
  do {
    increment /= 3;
    for (uint32_t i = increment; i < count; ++i) {
      const uint16_t v = colours[i];
      const int key = component555(v, component);
      uint32_t j = i;
      while (j >= increment && component555(colours[j - increment], component) < key) {
        colours[j] = colours[j - increment];
        j -= increment;
      }
      colours[j] = v;
    }
  } while (increment > 1);
}

// Median cut of the occupied colours into at most n boxes.
std::vector<Box> median_cut(std::vector<uint16_t>& colours, const uint16_t* counts, uint32_t n) {
  std::vector<Box> boxes;
  Box all{0, uint32_t(colours.size()), 0};
  for (uint16_t c : colours) all.total += counts[c];
  if (all.count) boxes.push_back(all);
  while (boxes.size() < n) {
    Box* chosen = nullptr;
    for (Box& b : boxes)
      if (b.count > 1 && (!chosen || b.total > chosen->total)) chosen = &b;
    if (!chosen) break;
    uint16_t* list = colours.data() + chosen->start;
    int low[3] = {31, 31, 31}, high[3] = {0, 0, 0};
    for (uint32_t i = 0; i < chosen->count; ++i)
      for (int c = 0; c < 3; ++c) {
        low[c] = std::min(low[c], component555(list[i], c));
        high[c] = std::max(high[c], component555(list[i], c));
      }
    const int range[3] = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
    sort_descending(list, chosen->count, widest(range));
    uint64_t sum = 0;
    uint32_t split = 0;
    while (split < chosen->count && 2 * sum < chosen->total) sum += counts[list[split++]];
    // Both halves keep at least one colour, or the cut would make an empty
    // box and lose a palette entry.
    split = std::clamp<uint32_t>(split, 1, chosen->count - 1);
    uint64_t first_total = 0;
    for (uint32_t i = 0; i < split; ++i) first_total += counts[list[i]];
    const Box second{chosen->start + split, chosen->count - split, chosen->total - first_total};
    chosen->count = split;
    chosen->total = first_total;
    boxes.push_back(second);
  }
  return boxes;
}

// The palette entry (blue, green, red, 0) of one box: the count-weighted
// mean of its 5-bit components, widened to 8 bits.
void box_colour(const Box& box, const uint16_t* colours, const uint16_t* counts, uint8_t* entry) {
  uint64_t sum[3] = {};
  for (uint32_t i = 0; i < box.count; ++i) {
    const uint16_t c = colours[box.start + i];
    for (int k = 0; k < 3; ++k) sum[k] += uint64_t(component555(c, k)) * counts[c];
  }
  for (int k = 0; k < 3; ++k) {
    const uint32_t v = box.total ? uint32_t(sum[k] / box.total) : 0;
    entry[2 - k] = uint8_t(v * 8 + v / 4);  // red is byte 2, blue byte 0
  }
  entry[3] = 0;
}

// Nearest-colour search over the palette sorted by its widest component.
struct PaletteSearch {
  struct Entry {
    int key;
    int b, g, r;
    uint8_t index;
  };
  std::vector<Entry> sorted;
  int key_byte = 0;  // byte of a blue, green, red pixel that holds the key

  PaletteSearch(const uint8_t* palette, uint32_t n) {
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};  // red, green, blue
    for (uint32_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        low[c] = std::min<int>(low[c], palette[4 * i + 2 - c]);
        high[c] = std::max<int>(high[c], palette[4 * i + 2 - c]);
      }
    const int range[3] = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
    key_byte = 2 - widest(range);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = palette + 4 * i;
      sorted.push_back({e[key_byte], e[0], e[1], e[2], uint8_t(i)});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
  }

  uint8_t nearest(const uint8_t* bgr) const {
    const int key = bgr[key_byte];
    auto distance = [&](const Entry& e) {
      const int db = e.b - bgr[0], dg = e.g - bgr[1], dr = e.r - bgr[2];
      return db * db + dg * dg + dr * dr;
    };
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                     [](const Entry& e, int k) { return e.key < k; });
    size_t start = size_t(it - sorted.begin());
    if (start == sorted.size() || (start > 0 && key - sorted[start - 1].key < it->key - key))
      start = start == 0 ? 0 : start - 1;
    int best = distance(sorted[start]);
    uint8_t found = sorted[start].index;
    for (size_t i = start + 1; i < sorted.size(); ++i) {
      const int d = sorted[i].key - key;
      if (d * d >= best) break;
      const int full = distance(sorted[i]);
      if (full < best) best = full, found = sorted[i].index;
    }
    for (size_t i = start; i-- > 0;) {
      const int d = key - sorted[i].key;
      if (d * d >= best) break;
      const int full = distance(sorted[i]);
      if (full < best) best = full, found = sorted[i].index;
    }
    return found;
  }
};

int to_rgb(ImageRecord* source, ImageRecord* destination) {
  if (const int code = validate(source, kBits8_24)) return code;
  if (const int code = validate(destination, kBits8_24)) return code;
  if (image_bits(*source) != 8 || image_bits(*destination) != 24) return ORX_IMAGE_BAD_BITS;
  if (!source->palette || source->palette_size == 0) return ORX_IMAGE_BAD_AREA;
  // Indices past the palette's end are black rather than whatever follows it.
  uint8_t lookup[256][3] = {};
  const uint32_t entries = std::min<uint32_t>(source->palette_size, 256);
  for (uint32_t i = 0; i < entries; ++i) std::memcpy(lookup[i], source->palette + 4 * i, 3);
  const int32_t width = std::min(area_width(*source), area_width(*destination));
  const int32_t height = std::min(area_height(*source), area_height(*destination));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = image_row(*source, source->top + y) + source->left;
    uint8_t* dst = image_row(*destination, destination->top + y) + int64_t(destination->left) * 3;
    for (int32_t x = 0; x < width; ++x, dst += 3) std::memcpy(dst, lookup[src[x]], 3);
  }
  return ORX_IMAGE_OK;
}

int to_palette(int32_t n, ImageRecord* source, ImageRecord* destination) {
  if (const int code = validate(source, kBits8_24)) return code;
  if (const int code = validate(destination, kBits8_24)) return code;
  if (image_bits(*source) != 24 || image_bits(*destination) != 8) return ORX_IMAGE_BAD_BITS;
  if (!destination->palette) return ORX_IMAGE_BAD_AREA;
  if (n < 2 || n > 256) return ORX_IMAGE_RANGE;

  constexpr uint32_t kColours = 32768;
  std::vector<uint16_t> counts(kColours, 0);
  for (int32_t y = 0; y < area_height(*source); ++y) {
    const uint8_t* p = image_row(*source, source->top + y) + int64_t(source->left) * 3;
    for (int32_t x = 0; x < area_width(*source); ++x, p += 3) {
      uint16_t& c = counts[index555(p)];
      if (c < 65534) ++c;
    }
  }
  std::vector<uint16_t> colours;
  for (uint32_t i = 0; i < kColours; ++i)
    if (counts[i]) colours.push_back(uint16_t(i));

  const std::vector<Box> boxes = median_cut(colours, counts.data(), uint32_t(n));
  uint8_t* palette = destination->palette;
  for (size_t i = 0; i < boxes.size(); ++i)
    box_colour(boxes[i], colours.data(), counts.data(), palette + 4 * i);
  for (size_t i = boxes.size(); i < size_t(n); ++i) std::memcpy(palette + 4 * i, palette, 4);
  destination->palette_size = uint32_t(n);
  destination->header->colours_used = uint32_t(n);
  destination->flags &= ~ORX_IMAGE_GREY;

  const PaletteSearch search(palette, uint32_t(n));
  std::vector<int16_t> cache(kColours, -1);  // the first pixel's answer per 5-5-5 colour
  const int32_t width = std::min(area_width(*source), area_width(*destination));
  const int32_t height = std::min(area_height(*source), area_height(*destination));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = image_row(*source, source->top + y) + int64_t(source->left) * 3;
    uint8_t* dst = image_row(*destination, destination->top + y) + destination->left;
    for (int32_t x = 0; x < width; ++x, src += 3) {
      int16_t& known = cache[index555(src)];
      if (known < 0) known = search.nearest(src);
      dst[x] = uint8_t(known);
    }
  }
  return ORX_IMAGE_OK;
}

}  // namespace

}  // namespace image

extern "C" {

ORX_API int convertpaltorgb(ImageRecord* source, ImageRecord* destination) {
  try {
    std::lock_guard<std::mutex> hold(image::convert_lock().mutex);
    return image::to_rgb(source, destination);
  } catch (...) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

ORX_API int convertrgbtopal(int32_t palette_size, ImageRecord* source, ImageRecord* destination) {
  try {
    std::lock_guard<std::mutex> hold(image::convert_lock().mutex);
    return image::to_palette(palette_size, source, destination);
  } catch (...) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

}  // extern "C"
