// The picture stages of the media input, between a source frame and the
// canvas: resampling (with the blur that resamples down and up), field
// deinterlacing and blending, gamma, black level, contrast, brightness, the
// 3 x 3 median, and the ordered dither of nearly flat areas. Each stage
// reads the current working frame through its pixel reader and writes a
// 32-bit frame (the dither a 24-bit one) into the working buffer that is not
// current, which then becomes current.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/input/frame_view.h"
#include "util/worker.h"

namespace media {

// Per axis, for every target pixel, the source pixels and their weights.
struct ResampleAxis {
  std::vector<uint32_t> first;  // index into taps of each target pixel's first tap
  std::vector<uint32_t> count;  // taps of each target pixel
  std::vector<int32_t> source;  // source index of each tap
  std::vector<double> weight;   // weight of each tap (a pixel's weights sum to 1)
};

// Working memory of resample(), kept with the resampler so that frames of
// the same sizes allocate nothing.
struct ResampleScratch {
  std::vector<double> source_row;  // one source row, 4 doubles per pixel
  std::vector<double> lines;       // horizontally filtered source rows, one per slot
  std::vector<int32_t> line_row;   // the source row each slot holds, -1 none
  std::vector<double> sums;        // the target row being summed
};

struct Resampler {
  int filter = 0;  // 0 cubic, 1 triangle, 2 box
  int32_t source_width = 0, source_height = 0, target_width = 0, target_height = 0;
  ResampleAxis horizontal, vertical;
  // Filtered source rows kept at once: enough for every target row's taps.
  int32_t line_slots = 0;
  mutable ResampleScratch scratch;
};

// The filter's weight at distance f (in source pixels, already scaled).
double resample_kernel(int filter, double f);

// Per axis: for each of `target` pixels its source pixels (mirrored into
// 0 .. source - 1) and normalised weights. Taps of weight 0 are left out.
ResampleAxis resample_axis(int filter, int32_t source, int32_t target);

// Builds (or keeps, when filter and sizes are unchanged) a resampler.
void resampler_prepare(std::unique_ptr<Resampler>& resampler, int filter, int32_t source_width,
                       int32_t source_height, int32_t target_width, int32_t target_height);

// Resamples `in` (of the resampler's source size) into `out`, a 32-bit
// frame of the target size with rows of target_width * 4 bytes. All four
// bytes of a pixel are filtered, alpha included.
void resample(const Resampler& resampler, const FrameView& in, uint8_t* out);

// The stages after resampling. Each reads `in` through its pixel reader and
// writes a 32-bit frame of in's size (rows of in.width * 4 bytes) to `out`.
// mode: bits 0-2 are 1 (keep the field of the first row) or 2 (of the
// second row); bit 3 blends the discarded field into the kept one.
void deinterlace_frame(const FrameView& in, int mode, uint8_t* out);
void gamma_frame(const FrameView& in, float gamma, uint8_t* out);
void black_level_frame(const FrameView& in, int32_t level, uint8_t* out);
void contrast_frame(const FrameView& in, int32_t level, uint8_t* out);
void brightness_frame(const FrameView& in, int32_t percent, uint8_t* out);
void median_frame(const FrameView& in, uint8_t* out);
// The ordered dither of nearly flat areas: `in` is the part to show, and
// `out` receives it as 24-bit pixels (blue, green, red; rows of
// in.width * 3 bytes).
void dither_frame(const FrameView& in, uint8_t* out);

struct PictureSettings {
  // From GFileGet's arguments (contrast already capped at 128).
  int32_t median = 0;
  int32_t blur = 0;  // low 16 bits horizontal, high 16 bits vertical
  int32_t contrast = 0;
  int32_t brightness = 100;
  float gamma = 1.0f;
  int32_t black_level = 0;
  // From the open.
  int filter = 0;
  int deinterlace_mode = 0;  // bits 0-2: 1 or 2; bit 3: blend
  int dither_mode = 0;       // 0 automatic, 1 always, 2 never
  bool output_8bit = false;
  uint32_t frame_count = 0;
  int32_t scaled_width = 0, scaled_height = 0;
  // The shown part of the scaled picture (placement results).
  int32_t first_column = 0, first_row = 0, columns_shown = 0, rows_shown = 0;
  // 2: the dither's second band of rows on the chain's helper thread.
  unsigned threads = 1;
};

// Whether a gamma value changes anything.
bool gamma_needed(float gamma);

// The sizes the resampling stage goes through: source, then (when a blur
// is left after the rules) the intermediate size, then the scaled size.
struct ResamplePlan {
  int32_t blur_horizontal = 0, blur_vertical = 0;  // what is left of the blur
  int32_t middle_width = 0, middle_height = 0;     // the first resampler's target
  bool first = false, second = false;              // which resamplers run
};
ResamplePlan plan_resampling(int32_t source_width, int32_t source_height,
                             const PictureSettings& settings);

struct PictureChain {
  std::unique_ptr<Resampler> first_resampler, second_resampler;
  std::vector<uint8_t> buffers[2];  // scaled width x scaled height x 4 + 4 bytes each
  int current = -1;                 // buffer holding the current frame, -1 none
  // The long-lived thread the dither hands its second band to (two threads).
  std::unique_ptr<util::Worker> helper;
};

// Runs every stage the settings ask for over `frame` (of the source size,
// positioned at its pixel (0, 0)) and returns the resulting working frame,
// positioned at its first shown pixel (the shown part's top-left corner).
// With no stage needed the result is `frame` itself moved to its first
// shown pixel (a 4-bit frame whose first shown column is odd, which no
// byte address can point at, is unpacked to 8-bit indices first). After a
// 32-bit stage the result has rows of scaled_width * 4 bytes; after the
// dither it is 24-bit with rows of columns_shown * 3 bytes. The result's
// width and height are what lies right of and below its first pixel.
// Buffers are allocated on first need; a failed allocation throws
// std::bad_alloc, which the caller turns into its own failure.
FrameView run_picture_chain(PictureChain& chain, const FrameView& frame,
                            const PictureSettings& settings);

}  // namespace media
