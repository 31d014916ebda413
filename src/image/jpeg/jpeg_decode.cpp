// The scan driver: sets up the frame, runs the scans and delivers rows.
//
// A sequential picture coded in one scan (nearly all of them) is decoded
// one MCU row at a time straight into samples and on into the destination.
// Progressive pictures, and sequential ones split into several scans, are
// decoded into a coefficient store first and transformed at the end.
#include <algorithm>
#include <cstring>
#include <new>

#include "image/image_validate.h"
#include "image/jpeg/jpeg_decoder.h"
#include "image/jpeg/jpeg_tables.h"

namespace image::jpeg {

namespace {

int result_code(Error e) {
  switch (e) {
    case Error::ok:
      return ORX_IMAGE_OK;
    case Error::empty_side:
    case Error::too_large:
      return ORX_IMAGE_BAD_AREA;
    case Error::no_memory:
      return ORX_IMAGE_NO_MEMORY;
    default:
      return ORX_IMAGE_JPEG_BAD;
  }
}

int32_t ceil_div(int64_t a, int64_t b) { return int32_t((a + b - 1) / b); }

Error setup_frame(Decoder& d, bool smooth_wanted) {
  if (!d.has_frame) return Error::no_frame;
  // Baseline, extended and progressive frames, Huffman or arithmetic coded.
  const bool known = d.frame_type <= 2 || d.frame_type == 9 || d.frame_type == 10;
  if (!known || d.precision != 8) return Error::unsupported_frame;
  if (d.component_count == 2) return Error::unsupported_frame;
  if (d.width == 0 || d.height == 0) return Error::empty_side;
  if (uint32_t(d.width) > d.limits.max_width || uint32_t(d.height) > d.limits.max_height ||
      uint64_t(d.width) * uint64_t(d.height) > d.limits.max_pixels)
    return Error::too_large;
  // A lone component is coded block by block whatever factors it declares.
  if (d.component_count == 1) d.components[0].h = d.components[0].v = 1;
  d.h_max = d.v_max = 1;
  for (int i = 0; i < d.component_count; ++i) {
    d.h_max = std::max<int>(d.h_max, d.components[i].h);
    d.v_max = std::max<int>(d.v_max, d.components[i].v);
  }
  d.mcus_wide = ceil_div(d.width, 8 * d.h_max);
  d.mcus_high = ceil_div(d.height, 8 * d.v_max);
  d.smooth = smooth_wanted && (d.h_max > 1 || d.v_max > 1);
  for (int i = 0; i < d.component_count; ++i) {
    Component& c = d.components[i];
    c.width = ceil_div(int64_t(d.width) * c.h, d.h_max);
    c.height = ceil_div(int64_t(d.height) * c.v, d.v_max);
    c.blocks_wide = ceil_div(c.width, 8);
    c.blocks_high = ceil_div(c.height, 8);
    c.padded_wide = d.mcus_wide * c.h;
    c.padded_high = d.mcus_high * c.v;
    c.plane_stride = c.padded_wide * 8;
    const size_t rows_held = size_t(c.v) * 8 * (d.smooth ? size_t(d.mcus_high) : 1);
    // Zeroed: smoothing reads the row below the last one delivered.
    c.plane.reset(new (std::nothrow) uint8_t[size_t(c.plane_stride) * rows_held]());
    if (!c.plane) return Error::no_memory;
  }
  d.upsampled_stride = d.mcus_wide * d.h_max * 8;
  d.upsampled.reset(new (std::nothrow) uint8_t[size_t(d.upsampled_stride) * 4]);
  if (!d.upsampled) return Error::no_memory;
  return Error::ok;
}

Conversion choose_conversion(const Decoder& d, JpegColour colour) {
  if (d.component_count == 1) return Conversion::grey;
  if (d.component_count == 3) {
    if (colour == JpegColour::none) return Conversion::rgb;
    if (colour == JpegColour::ycbcr) return Conversion::ycbcr;
    return d.adobe && d.adobe_transform == 0 ? Conversion::rgb : Conversion::ycbcr;
  }
  if (d.adobe) return d.adobe_transform == 2 ? Conversion::ycck : Conversion::cmyk_inverted;
  return Conversion::cmyk;
}

void reset_predictions(Decoder& d) {
  for (Component& c : d.components) c.dc_pred = 0;
  d.eob_run = 0;
}

// At the end of a restart interval: the position after its RST marker,
// passing over what is left of the interval. A different marker is left in
// place, so that the reads that follow notice the missing data.
const uint8_t* after_restart_marker(const uint8_t* p, const uint8_t* end) {
  while (p + 1 < end) {
    if (p[0] != 0xFF || p[1] == 0) {
      p += p[0] == 0xFF ? 2 : 1;
      continue;
    }
    if (p[1] == 0xFF) {
      ++p;
      continue;
    }
    if (p[1] >= 0xD0 && p[1] <= 0xD7) p += 2;
    break;
  }
  return p;
}

// After a scan: the position of the next marker that is not a restart.
size_t next_marker(const Decoder& d, const uint8_t* p, const uint8_t* end) {
  while (p + 1 < end) {
    if (p[0] == 0xFF && p[1] != 0 && p[1] != 0xFF && !(p[1] >= 0xD0 && p[1] <= 0xD7)) break;
    ++p;
  }
  return size_t(p - d.data.data());
}

bool restart_due(const Decoder& d, uint32_t mcu) {
  return d.restart_interval != 0 && mcu != 0 && mcu % d.restart_interval == 0;
}

constexpr uint16_t kUnitQuant[64] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// A block of a sequential scan into the coefficient store (not dequantised).
template <typename Entropy>
bool store_sequential(Entropy& entropy, Component& c, int16_t* coefficients) {
  int32_t block[64] = {};
  const int end = entropy.sequential(c, kUnitQuant, block);
  if (end < 0) return false;
  for (int k = 0; k < end; ++k) coefficients[kNatural[k]] = int16_t(block[kNatural[k]]);
  return true;
}

// The two entropy codings behind one face for the scan drivers: start,
// restart, one block of a sequential scan (dequantised, the end as
// decode_block_sequential gives it) or of a stored scan, and where the
// data stands.
struct HuffmanEntropy {
  Decoder& d;
  BitReader reader;

  explicit HuffmanEntropy(Decoder& decoder) : d(decoder) {
    reader.next = d.data.data() + d.position;
    reader.end = d.data.data() + d.data.size();
    reset_predictions(d);
  }
  void restart() {
    reader.next = after_restart_marker(reader.next, reader.end);
    reader.reset();
    reset_predictions(d);
  }
  int sequential(Component& c, const uint16_t* quant, int32_t* block) {
    return decode_block_sequential(reader, d.dc[c.dc_table], d.ac[c.ac_table], quant, c.dc_pred,
                                   block);
  }
  bool stored(Component& c, int16_t* coefficients) {
    const Scan& s = d.scan;
    if (!d.progressive()) return store_sequential(*this, c, coefficients);
    if (s.ss == 0)
      return s.ah == 0 ? decode_dc_first(reader, d.dc[c.dc_table], c.dc_pred, s.al, coefficients)
                       : decode_dc_refine(reader, s.al, coefficients);
    return s.ah == 0 ? decode_ac_first(reader, d.ac[c.ac_table], s.ss, s.se, s.al, d.eob_run,
                                       coefficients)
                     : decode_ac_refine(reader, d.ac[c.ac_table], s.ss, s.se, s.al, d.eob_run,
                                        coefficients);
  }
  // The data of the scan ended before this point.
  bool overrun() const { return reader.overrun(); }
  // Reading stopped at a restart marker (damage inside the interval).
  bool stopped_at_restart() const {
    return d.restart_interval && reader.at_marker && reader.next + 1 < reader.end &&
           reader.next[1] >= 0xD0 && reader.next[1] <= 0xD7;
  }
  size_t end_of_scan() const { return next_marker(d, reader.next, reader.end); }
};

// Arithmetic coded data is read on past a marker as zeros, so damage inside
// an interval cannot be told from its end; only the end of the data can.
struct ArithmeticEntropy {
  Decoder& d;
  ArithmeticReader reader;

  explicit ArithmeticEntropy(Decoder& decoder) : d(decoder) {
    arithmetic_begin_interval(d, reader, d.data.data() + d.position);
  }
  void restart() {
    arithmetic_begin_interval(d, reader, after_restart_marker(reader.next, reader.end));
  }
  int sequential(Component& c, const uint16_t* quant, int32_t* block) {
    return arithmetic_block_sequential(reader, d, c, quant, block);
  }
  bool stored(Component& c, int16_t* coefficients) {
    const Scan& s = d.scan;
    if (!d.progressive()) return store_sequential(*this, c, coefficients);
    if (s.ss == 0)
      return s.ah == 0 ? arithmetic_dc_first(reader, d, c, s.al, coefficients)
                       : arithmetic_dc_refine(reader, s.al, coefficients);
    return s.ah == 0 ? arithmetic_ac_first(reader, d, c, s.ss, s.se, s.al, coefficients)
                     : arithmetic_ac_refine(reader, d, c, s.ss, s.se, s.al, coefficients);
  }
  bool overrun() const { return reader.overrun(); }
  bool stopped_at_restart() const { return false; }
  size_t end_of_scan() const { return next_marker(d, reader.next, reader.end); }
};

// One sequential scan holding every component, decoded and delivered one
// MCU row at a time.
template <typename Entropy>
Error decode_direct(Decoder& d, Conversion conversion, const JpegDestination& out) {
  Entropy entropy(d);
  alignas(32) int32_t block[64] = {};
  uint32_t mcu = 0;
  bool dead = false;    // past the end of the data, or a fault without restarts: grey from here
  bool broken = false;  // a fault inside a restart interval: grey up to the next one
  Error error = Error::ok;
  // Smoothing looks one MCU row further down than the rows delivered.
  const int32_t rows = std::min(out.height, d.height) + (d.smooth ? 8 * d.v_max : 0);
  for (int32_t my = 0; my < d.mcus_high && my * 8 * d.v_max < rows; ++my) {
    for (int32_t mx = 0; mx < d.mcus_wide; ++mx, ++mcu) {
      if (!dead && restart_due(d, mcu)) {
        // A damaged interval ends here: decoding picks up at its marker.
        entropy.restart();
        broken = false;
      }
      for (int i = 0; i < d.scan.count; ++i) {
        Component& c = d.components[d.scan.component[i]];
        const uint16_t* quant = d.quant[c.quant];
        for (int by = 0; by < c.v; ++by) {
          for (int bx = 0; bx < c.h; ++bx) {
            uint8_t* samples =
                plane_rows(d, c, my) + by * 8 * c.plane_stride + (int64_t(mx) * c.h + bx) * 8;
            if (dead || broken) {
              idct_dc_only(0, samples, c.plane_stride);
              continue;
            }
            const int end = entropy.sequential(c, quant, block);
            if (end < 0) {
              error = Error::bad_data;
              (d.restart_interval ? broken : dead) = true;
              std::memset(block, 0, sizeof block);
              idct_dc_only(0, samples, c.plane_stride);
              continue;
            }
            if (end == 1)
              idct_dc_only(block[0], samples, c.plane_stride);
            else
              idct_block(block, samples, c.plane_stride);
            // Only the coefficients decoded are cleared; past a few, the
            // whole block at once is quicker.
            if (end > 16)
              std::memset(block, 0, sizeof block);
            else
              for (int k = 0; k < end; ++k) block[kNatural[k]] = 0;
          }
        }
      }
      if (!dead && !broken && entropy.overrun()) {
        // Running into a restart marker is damage inside the interval;
        // running into anything else is the end of the data.
        if (entropy.stopped_at_restart()) {
          error = Error::bad_data;
          broken = true;
        } else {
          d.truncated = true;
          d.truncated_row = my * 8 * d.v_max;
          dead = true;
        }
      }
    }
    if (!d.smooth) convert_rows(d, conversion, out, my * 8 * d.v_max, (my + 1) * 8 * d.v_max, my);
  }
  if (d.smooth) convert_smooth(d, conversion, out);
  d.position = entropy.end_of_scan();
  return error;
}

int16_t* block_at(Component& c, int32_t bx, int32_t by) {
  return c.coefficients.get() + (int64_t(by) * c.padded_wide + bx) * 64;
}

// One scan into the coefficient store. Data that ends early stops the scan
// and marks the picture truncated; a corrupt code stops it with bad_data.
template <typename Entropy>
Error decode_stored_scan(Decoder& d) {
  Entropy entropy(d);
  uint32_t mcu = 0;
  Error error = Error::ok;
  if (d.scan.count == 1) {
    // One component: its blocks in rows, each block an MCU.
    Component& c = d.components[d.scan.component[0]];
    for (int32_t by = 0; by < c.blocks_high && error == Error::ok && !d.truncated; ++by) {
      for (int32_t bx = 0; bx < c.blocks_wide; ++bx, ++mcu) {
        if (restart_due(d, mcu)) entropy.restart();
        if (!entropy.stored(c, block_at(c, bx, by))) {
          error = Error::bad_data;
          break;
        }
        if (entropy.overrun()) {
          d.truncated = true;
          d.truncated_row = int32_t(int64_t(by) * 8 * d.v_max / std::max<int32_t>(c.v, 1));
          break;
        }
      }
    }
  } else {
    for (int32_t my = 0; my < d.mcus_high && error == Error::ok && !d.truncated; ++my) {
      for (int32_t mx = 0; mx < d.mcus_wide && error == Error::ok; ++mx, ++mcu) {
        if (restart_due(d, mcu)) entropy.restart();
        for (int i = 0; i < d.scan.count && error == Error::ok; ++i) {
          Component& c = d.components[d.scan.component[i]];
          for (int by = 0; by < c.v && error == Error::ok; ++by)
            for (int bx = 0; bx < c.h; ++bx)
              if (!entropy.stored(c, block_at(c, mx * c.h + bx, my * c.v + by))) {
                error = Error::bad_data;
                break;
              }
        }
        if (entropy.overrun()) {
          d.truncated = true;
          d.truncated_row = my * 8 * d.v_max;
          break;
        }
      }
    }
  }
  d.position = entropy.end_of_scan();
  return error;
}

Error allocate_coefficients(Decoder& d) {
  for (int i = 0; i < d.component_count; ++i) {
    Component& c = d.components[i];
    const size_t count = size_t(c.padded_wide) * size_t(c.padded_high) * 64;
    c.coefficients.reset(static_cast<int16_t*>(std::calloc(count, sizeof(int16_t))));
    if (!c.coefficients) return Error::no_memory;
    advise_large_pages(c.coefficients.get(), count * sizeof(int16_t));
  }
  return Error::ok;
}

// Pictures from this size on give back their coefficient store while it is
// delivered (below it, the system calls cost more than they save).
constexpr int64_t kReleaseStorePixels = int64_t(1) << 21;

// Transforms the coefficient store and delivers the rows.
void deliver_stored(Decoder& d, Conversion conversion, const JpegDestination& out) {
  alignas(32) int32_t block[64];
  const bool vector = use_avx2();
  const int32_t rows = std::min(out.height, d.height) + (d.smooth ? 8 * d.v_max : 0);
  // A big store gives back its rows once they are transformed, so that it
  // and the picture it becomes are not both whole in memory at once.
  uint8_t* released[4] = {};
  for (int i = 0; i < d.component_count; ++i)
    released[i] = reinterpret_cast<uint8_t*>(d.components[i].coefficients.get());
  const bool give_back = int64_t(d.width) * d.height >= kReleaseStorePixels;
  for (int32_t my = 0; my < d.mcus_high && my * 8 * d.v_max < rows; ++my) {
    for (int i = 0; i < d.component_count; ++i) {
      Component& c = d.components[i];
      // A component whose table never came has no coefficients either.
      const uint16_t* quant = d.quant_defined[c.quant] ? d.quant[c.quant] : kUnitQuant;
      for (int by = 0; by < c.v; ++by) {
        for (int32_t bx = 0; bx < c.padded_wide; ++bx) {
          const int16_t* coefficients = block_at(c, bx, my * c.v + by);
          uint8_t* samples = plane_rows(d, c, my) + by * 8 * c.plane_stride + int64_t(bx) * 8;
          if (vector) {
            idct_stored_avx2(coefficients, quant, samples, c.plane_stride);
            continue;
          }
          int32_t ac = 0;
          for (int k = 1; k < 64; ++k) ac |= coefficients[k];
          if (ac == 0) {
            idct_dc_only(coefficients[0] * int32_t(quant[0]), samples, c.plane_stride);
            continue;
          }
          for (int k = 0; k < 64; ++k) block[k] = coefficients[k] * int32_t(quant[k]);
          idct_block(block, samples, c.plane_stride);
        }
      }
      if (give_back)
        released[i] = release_pages(
            released[i], reinterpret_cast<uint8_t*>(block_at(c, 0, (my + 1) * c.v)));
    }
    if (!d.smooth) convert_rows(d, conversion, out, my * 8 * d.v_max, (my + 1) * 8 * d.v_max, my);
  }
  if (d.smooth) convert_smooth(d, conversion, out);
}

bool starts_with_soi(std::span<const uint8_t> data) {
  return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

int decode(const JpegDecodeRequest& request, const JpegDestination& out, JpegDecodeReport* report) {
  auto decoder = std::make_unique<Decoder>();
  Decoder& d = *decoder;
  d.limits = request.limits;
  bool found_scan = false;
  if (!request.tables.empty()) {
    if (!starts_with_soi(request.tables)) return ORX_IMAGE_JPEG_BAD;
    d.data = request.tables;
    d.position = 2;
    if (const Error e = read_markers(d, Stop::tables_only, found_scan); e != Error::ok)
      return result_code(e);
    d.ended = false;
  }
  if (!starts_with_soi(request.data)) return ORX_IMAGE_JPEG_BAD;
  d.data = request.data;
  d.position = 2;
  if (const Error e = read_markers(d, Stop::at_scan, found_scan); e != Error::ok)
    return result_code(e);
  if (const Error e = setup_frame(d, request.smooth_chroma); e != Error::ok) return result_code(e);
  if (report) {
    report->width = d.width;
    report->height = d.height;
    report->components = d.component_count;
  }
  if ((out.pixels == JpegPixels::grey) != (d.component_count == 1)) return ORX_IMAGE_BAD_BITS;
  if (!out.top_row || out.width <= 0 || out.height <= 0) return ORX_IMAGE_BAD_AREA;
  if (!found_scan) return result_code(Error::no_scan);
  const Conversion conversion = choose_conversion(d, request.colour);

  Error error = Error::ok;
  if (!d.progressive() && d.scan.count == d.component_count) {
    error = d.arithmetic() ? decode_direct<ArithmeticEntropy>(d, conversion, out)
                           : decode_direct<HuffmanEntropy>(d, conversion, out);
  } else {
    if (const Error e = allocate_coefficients(d); e != Error::ok) return result_code(e);
    while (found_scan) {
      error = d.arithmetic() ? decode_stored_scan<ArithmeticEntropy>(d)
                             : decode_stored_scan<HuffmanEntropy>(d);
      if (error != Error::ok || d.truncated) break;
      error = read_markers(d, Stop::at_scan, found_scan);
      if (error != Error::ok) break;
    }
    deliver_stored(d, conversion, out);
  }
  if (report) {
    report->truncated = d.truncated;
    report->truncated_row = std::min(d.truncated_row, d.height);
  }
  return result_code(error);
}

}  // namespace

}  // namespace image::jpeg

namespace image {

int jpeg_decode(const JpegDecodeRequest& request, const JpegDestination& destination,
                JpegDecodeReport* report) {
  try {
    return jpeg::decode(request, destination, report);
  } catch (const std::bad_alloc&) {
    return ORX_IMAGE_NO_MEMORY;
  }
}

}  // namespace image
