// The five PNG row filters, undone when reading and applied when writing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image {

enum PngFilter : uint8_t { kFilterNone, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth };

// Undoes `filter` on `row` in place. `previous` is the previous unfiltered
// row of the same pass, or null for the first row (taken as zeros).
// `pixel_bytes` is the bytes of one pixel, at least 1.
void unfilter_row(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size,
                  size_t pixel_bytes);

// Whether unfiltering may use the vector paths where the machine has them
// (tests turn it off to check the plain paths give the same rows).
extern bool wide_filters;

// Applies `filter` to `row` into `out` and returns the sum of the filtered
// bytes' magnitudes taken as signed values (the adaptive choice's measure).
// `previous` is never null: the first row of a pass passes a row of zeros.
uint64_t filter_row(uint8_t filter, const uint8_t* row, const uint8_t* previous, size_t size,
                    size_t pixel_bytes, uint8_t* out);

}  // namespace image
