// The order of the picture stages, what makes each of them run, and the
// two working buffers they write into by turns.
#include "media/input/picture_chain.h"

#include <algorithm>
#include <cstdlib>

#include "media/input/dither_rows.h"

namespace media {
namespace {

// How much scaling alone changes an axis, in 1/256 percent.
int64_t change_of(int32_t source, int32_t scaled) {
  if (source < 1) return 0;
  return std::llabs(int64_t(scaled) - source) * 25600 / source;
}

int32_t blurred_size(int32_t blur, int32_t scaled) {
  return int32_t(std::max<int64_t>(1, (25600 - int64_t(blur)) * scaled / 25600));
}

// The address of pixel (x, y) of a frame; 4-bit frames only at even x.
const uint8_t* pixel_address(const FrameView& frame, int32_t x, int32_t y) {
  const ptrdiff_t column = frame.bits == 4 ? x / 2 : ptrdiff_t(x) * (frame.bits / 8);
  return frame.first + ptrdiff_t(y) * frame.stride + column;
}

}  // namespace

ResamplePlan plan_resampling(int32_t source_width, int32_t source_height,
                             const PictureSettings& settings) {
  ResamplePlan plan;
  const int32_t w = settings.scaled_width, h = settings.scaled_height;
  int32_t horizontal = int32_t(uint32_t(settings.blur) & 0xFFFF);
  int32_t vertical = int32_t(uint32_t(settings.blur) >> 16);
  // Scaling blurs by itself: a blur it already exceeds is dropped. Blending
  // the fields without deinterlacing needs at least a 50 percent vertical
  // blur to hide the combing.
  if (horizontal <= change_of(source_width, w)) horizontal = 0;
  if (settings.deinterlace_mode == 8 && vertical < 0x3200) vertical = 0x3200;
  if (vertical <= change_of(source_height, h)) vertical = 0;
  plan.blur_horizontal = horizontal;
  plan.blur_vertical = vertical;
  if (horizontal != 0 || vertical != 0) {
    plan.middle_width = blurred_size(horizontal, w);
    plan.middle_height = blurred_size(vertical, h);
    plan.first = plan.middle_width != source_width || plan.middle_height != source_height;
    plan.second = plan.middle_width != w || plan.middle_height != h;
  } else {
    plan.middle_width = w;
    plan.middle_height = h;
    plan.first = w != source_width || h != source_height;
  }
  return plan;
}

FrameView run_picture_chain(PictureChain& chain, const FrameView& frame,
                            const PictureSettings& settings) {
  const int32_t w = settings.scaled_width, h = settings.scaled_height;
  const size_t buffer_bytes = size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4 + 4;
  FrameView current = frame;
  chain.current = -1;

  // Each stage writes into the buffer that is not current.
  auto next_target = [&]() -> uint8_t* {
    const int target = chain.current == 0 ? 1 : 0;
    std::vector<uint8_t>& buffer = chain.buffers[target];
    if (buffer.size() != buffer_bytes) buffer.assign(buffer_bytes, 0);
    return buffer.data();
  };
  auto became_current = [&](uint8_t* data, int32_t width, int32_t height) {
    chain.current = chain.current == 0 ? 1 : 0;
    current = FrameView{data, ptrdiff_t(width) * 4, 32, nullptr, width, height};
  };

  // 1. Resampling, with the blur as a resampling down and up again.
  const ResamplePlan plan = plan_resampling(frame.width, frame.height, settings);
  if (plan.first) {
    resampler_prepare(chain.first_resampler, settings.filter, frame.width, frame.height,
                      plan.middle_width, plan.middle_height);
    uint8_t* out = next_target();
    resample(*chain.first_resampler, current, out);
    became_current(out, plan.middle_width, plan.middle_height);
  } else {
    chain.first_resampler.reset();
  }
  if (plan.second) {
    resampler_prepare(chain.second_resampler, settings.filter, current.width, current.height, w, h);
    uint8_t* out = next_target();
    resample(*chain.second_resampler, current, out);
    became_current(out, w, h);
  } else {
    chain.second_resampler.reset();
  }

  // 2 to 7: the frame keeps its size from here on.
  auto stage = [&](auto&& run) {
    uint8_t* out = next_target();
    run(current, out);
    became_current(out, current.width, current.height);
  };
  const int field = settings.deinterlace_mode & 7;
  if ((field == 1 || field == 2) && current.height > 1)
    stage([&](const FrameView& in, uint8_t* out) {
      deinterlace_frame(in, settings.deinterlace_mode, out);
    });
  if (gamma_needed(settings.gamma))
    stage([&](const FrameView& in, uint8_t* out) { gamma_frame(in, settings.gamma, out); });
  if (settings.black_level != 0)
    stage([&](const FrameView& in, uint8_t* out) {
      black_level_frame(in, settings.black_level, out);
    });
  if (settings.contrast != 0)
    stage([&](const FrameView& in, uint8_t* out) { contrast_frame(in, settings.contrast, out); });
  if (settings.brightness != 100)
    stage(
        [&](const FrameView& in, uint8_t* out) { brightness_frame(in, settings.brightness, out); });
  if (settings.median != 0)
    stage([&](const FrameView& in, uint8_t* out) { median_frame(in, out); });

  // The shown part, kept inside the frame whatever the placement said.
  const int32_t column = std::clamp(settings.first_column, 0, std::max(current.width, 0));
  const int32_t row = std::clamp(settings.first_row, 0, std::max(current.height, 0));
  const int32_t columns = std::clamp(settings.columns_shown, 0, current.width - column);
  const int32_t rows = std::clamp(settings.rows_shown, 0, current.height - row);

  if (current.bits == 4 && column % 2 != 0) {
    // No address points at an odd 4-bit column: unpack to 8-bit indices
    // (same palette). Only an unscaled frame can still be 4-bit, so it fits.
    uint8_t* out = next_target();
    for (int32_t y = 0; y < current.height; ++y) {
      const uint8_t* source = current.first + ptrdiff_t(y) * current.stride;
      uint8_t* target = out + size_t(y) * size_t(current.width);
      for (int32_t x = 0; x < current.width; ++x)
        target[x] = uint8_t((source[x / 2] >> ((x & 1) * 4)) & 15);
    }
    chain.current = chain.current == 0 ? 1 : 0;
    current.first = out;
    current.stride = current.width;
    current.bits = 8;
  }

  // 8. The dither writes the shown part only.
  const bool dither =
      settings.dither_mode == 1 || (settings.dither_mode == 0 && settings.output_8bit &&
                                    current.bits > 8 && settings.frame_count > 9);
  if (dither) {
    FrameView shown = current;
    shown.first = pixel_address(current, column, row);
    shown.width = columns;
    shown.height = rows;
    uint8_t* out = next_target();
    util::Worker* helper = nullptr;
    if (settings.threads > 1) {
      if (!chain.helper) chain.helper = std::make_unique<util::Worker>();
      if (util::worker_start(*chain.helper)) helper = chain.helper.get();
    }
    dither_frame_on(shown, out, helper);
    chain.current = chain.current == 0 ? 1 : 0;
    return FrameView{out, ptrdiff_t(columns) * 3, 24, nullptr, columns, rows};
  }

  FrameView result = current;
  result.first = pixel_address(current, column, row);
  result.width = current.width - column;
  result.height = current.height - row;
  return result;
}

}  // namespace media
