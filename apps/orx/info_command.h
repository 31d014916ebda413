// orx info INPUT [switches]: what the media input makes of a file, one
// `key: value` line each: kind, width, height, frames, rate and sound
// first, then what the kind adds.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "media_open.h"
#include "orxutil/dorn.h"
#include "orxutil/glint.h"
#include "orxutil/image.h"
#include "sound_input.h"

namespace orx {

// Reads a packed track format word. The low 24 bits are the rate, and the track counts only when
// bit 30 or bit 26 is set and the rate is not zero. Bit 29 picks 16-bit and bit 28 stereo, so bits
// 30, 29 and 28 with rate 22050 give "22050 Hz, 16-bit, stereo". A missing track gives "", which
// callers use as the test for sound.
inline std::string track_text(uint32_t format) {
  const uint32_t rate = format & 0xFFFFFF;
  const bool present = ((format >> 30) & 1 || (format >> 26) & 1) && rate != 0;
  if (!present) return {};
  char text[96];
  std::snprintf(text, sizeof text, "%u Hz, %s, %s", rate, (format >> 29) & 1 ? "16-bit" : "8-bit",
                (format >> 28) & 1 ? "stereo" : "mono");
  return text;
}

// With bit 31 clear the track is raw PCM. With bit 31 set, either of bits 26 and 27 makes it
// transform coded, and neither makes it Huffman/delta coded.
inline const char* track_coding(uint32_t format) {
  return (format >> 31) & 1 ? ((format >> 26) & 3 ? "transform coded" : "Huffman/delta coded")
                            : "raw PCM";
}

// The Glinter details: header, tracks and size statistics.
inline void print_glinter_details(Glint* glint) {
  const bool ring = glint->header_flags & GLINT_HEADER_RING;
  std::printf("version: %.4s\n", glint->magic);
  std::printf("picture: %s\n", glint->mode_flags & GLINT_INTERLACED ? "interlaced"
                               : glint->mode_flags & GLINT_DOUBLED  ? "line-doubled"
                                                                    : "progressive");
  std::printf("ring frame: %s\n", ring ? "yes" : "no");
  const int32_t period = glint->frame_period;
  if (period == 0) {
    std::printf("frame period: none (no frame timing)\n");
  } else {
    // A positive period is used as milliseconds as it stands. A negative one counts hundredths of
    // a millisecond, so -4000 prints 40.00 ms, and so does 40.
    const double ms = period > 0 ? double(period) : -double(period) / 100.0;
    std::printf("frame period: %.2f ms\n", ms);
  }
  for (unsigned k = 0; k < GLINT_TRACKS; ++k) {
    const std::string text = track_text(glint->track_format[k]);
    if (!text.empty())
      std::printf("track %u: %s, %s\n", k, text.c_str(), track_coding(glint->track_format[k]));
  }
  uint64_t total = 0, palettes = 0;
  uint32_t entry = 0, type = 0, count = 0;
  // Stops at the first frame GlintFrameInfo cannot describe, so count can fall below frame_count;
  // the average, which prints 0 when count is 0, covers only the frames read. The low two bits of
  // each entry are cleared before it counts as bytes.
  for (uint32_t f = 0; f < glint->frame_count && GlintFrameInfo(glint, f, &entry, &type); ++f) {
    total += entry & ~3u;
    palettes += type & 1;
    ++count;
  }
  std::printf("frame data: %" PRIu64 " bytes, %" PRIu64 " palette changes\n", total, palettes);
  std::printf("average frame: %" PRIu64 " bytes\n", count ? total / count : 0);
  std::printf("largest frame: %u bytes\n", glint->largest_frame_bytes);
  std::printf("peak second: %u bytes from frame %u\n", glint->peak_second_bytes,
              glint->peak_second_frame);
}

// The Dorn details: revision, doubling, tracks.
inline void print_dorn_details(const char* name) {
  // Opens the Dorn file a second time by name, apart from the media input's handle. If that open
  // fails, the details are left out silently.
  DornOpenOptions options;
  DornDefaultOptions(&options);
  options.path = name;
  options.track_count = 0;
  options.whole_file = 0;
  Dorn* dorn = DornOpen(&options);
  if (!dorn) return;
  std::printf("revision: %c\n", dorn->revision);
  std::printf("stored size: %ux%u, doubling mode %u\n", dorn->plane_width, dorn->plane_height,
              (dorn->flags & DORN_DOUBLING_MASK) >> DORN_DOUBLING_SHIFT);
  std::printf("tracks: %u\n", dorn->track_count);
  for (uint32_t t = 0; t < dorn->track_count; ++t) {
    const uint32_t format = DornTrackFormat(dorn, t);
    const uint32_t rate = format & DORN_AUDIO_RATE_MASK;
    const bool coded = format & (DORN_AUDIO_DCT | DORN_AUDIO_DFT);
    // A track counts as sound only with a DCT or DFT flag and a nonzero rate; other tracks still
    // get a line with their id.
    if (!coded || rate == 0) {
      std::printf("track %u: id %u, no sound\n", t, DornTrackId(dorn, t));
      continue;
    }
    std::printf("track %u: id %u, %u Hz, %s, %s, %s\n", t, DornTrackId(dorn, t), rate,
                format & DORN_AUDIO_16BIT ? "16-bit" : "8-bit",
                format & DORN_AUDIO_STEREO ? "stereo" : "mono",
                format & DORN_AUDIO_DFT ? "DFT coded" : "DCT coded");
  }
  std::printf("largest frame: %u bytes\n", dorn->largest_frame_bytes);
  DornClose(dorn);
}

// The still formats' details: file bits and palette size.
inline void print_still_details(const GFile* gfile) {
  // bits and palette stay 0 when the header call fails, and a 0 prints no line. For example, a PCX
  // with 1 bit in 4 planes gives 4 bits and 16 entries.
  int bits = 0, palette = 0;
  const char* name = gfile->name;
  if (gfile->kind == GFILE_KIND_BMP) {
    ORXBitmapInfoHeader info{};
    if (bmpinfo(name, &info) == 0) {
      bits = info.bit_count;
      palette = bits <= 8 ? int(info.colours_used) : 0;
    }
  } else if (gfile->kind == GFILE_KIND_PCX) {
    PcxInfo info{};
    if (pcxinfo(name, &info) == 0) {
      bits = info.bits * info.planes;
      palette = bits <= 8 ? 1 << bits : 0;
    }
  } else if (gfile->kind == GFILE_KIND_TGA) {
    TgaInfo info{};
    if (tgainfo(name, &info) == 0) {
      bits = info.pixel_depth;
      palette = info.colour_map_type == 1 ? 256 : 0;
    }
  } else if (gfile->kind == GFILE_KIND_TIF) {
    TiffInfo info{};
    if (tiffinfo(name, &info) == 0) {
      bits = info.bits_per_sample * info.samples_per_pixel;
      // A palette size is given only when photometric is 3 and a sample has at most 8 bits.
      palette = info.photometric == 3 && info.bits_per_sample <= 8 ? 1 << info.bits_per_sample : 0;
    }
  } else if (gfile->kind == GFILE_KIND_GIF) {
    GifInfo info{};
    if (gifinfo(name, &info) == 0) {
      bits = info.table_bits;
      palette = info.table_bits ? 1 << info.table_bits : 0;
    }
  }
  if (bits) std::printf("bits: %d\n", bits);
  if (palette) std::printf("palette: %d entries\n", palette);
  // The page count comes from the media input, so it is printed even when tiffinfo failed.
  if (gfile->kind == GFILE_KIND_TIF) std::printf("pages: %u\n", gfile->source_frame_count);
  GifAnimationInfo animation{};
  if (gfile->kind == GFILE_KIND_GIF && gifanimationinfo(name, &animation) == 0) {
    std::printf("images: %d\n", animation.images);
    if (animation.loop_count < 0)
      std::printf("loop count: none (plays once)\n");
    else if (animation.loop_count == 0)
      std::printf("loop count: 0 (for ever)\n");
    else
      std::printf("loop count: %d\n", animation.loop_count);
  }
}

// The sound of an input as the sound input reads it: "22050 Hz, 16-bit,
// stereo"; "yes" when the media input finds sound the sound input cannot
// open.
inline std::string sound_input_text(const char* name) {
  std::string error;
  // The sound input's error text is dropped. The media input has already found sound, so a failed
  // open still answers "yes".
  SFile* sound = open_sound_input(name, 0, nullptr, error);
  if (!sound) return "yes";
  char text[96];
  // The temporary string for more than two channels lives to the end of the full expression, so
  // its c_str stays valid while snprintf reads it.
  std::snprintf(text, sizeof text, "%u Hz, %u-bit, %s", sound->source_rate, sound->source_bits,
                sound->source_channels == 1 ? "mono"
                : sound->source_channels == 2
                    ? "stereo"
                    : (std::to_string(sound->source_channels) + " channels").c_str());
  SFileClose(sound);
  return text;
}

// The reader's description of the pictures: "JPEG baseline, 8-bit, 4:2:0",
// "TIFF LZW, 16-bit RGB"; "" when it has none.
inline std::string picture_text(const GFile* gfile) {
  // A false result from GFileDescribe leaves the text empty, and the caller then prints no picture
  // line.
  GFileDescription d{};
  d.size = sizeof d;
  if (!GFileDescribe(gfile, &d)) return {};
  std::string text = d.coding;
  if (d.bits) text += (text.empty() ? "" : ", ") + std::to_string(d.bits) + "-bit";
  // Sampling takes priority over colour. Colour follows the bit depth after a space, as in "TIFF
  // LZW, 16-bit RGB". With no bits it follows a comma, or stands alone when coding is empty too.
  if (d.sampling[0])
    text += std::string(", ") + d.sampling;
  else if (d.colour[0])
    text += (d.bits ? " " : text.empty() ? "" : ", ") + std::string(d.colour);
  return text;
}

inline int info_command(const char* name, int argc, char** argv) {
  MediaSwitches switches;
  int failed = 0;
  // open_input has already printed the message, so failed (2 for a bad switch, 1 for the input)
  // becomes the exit status.
  GFile* gfile = open_input(name, argc, argv, switches, failed);
  if (!gfile) return failed;
  const char* kind = gfile->kind_name[0]             ? gfile->kind_name
                     : gfile->kind == GFILE_KIND_RAW ? "Raw frames"
                                                     : "Unknown";
  std::printf("kind: %s\n", kind);
  std::printf("width: %u\n", gfile->canvas_width);
  std::printf("height: %u\n", gfile->canvas_height);
  std::printf("frames: %u\n", gfile->output_frame_count);
  // A single still has no frame rate of its own.
  const bool single_still = gfile->kind < 32 && gfile->output_frame_count == 1;
  if (!single_still)
    std::printf("rate: %u/%u (%.3f frames/s)\n", gfile->output_rate_num, gfile->output_rate_den,
                double(gfile->output_rate_num) / double(gfile->output_rate_den));
  // The media input keeps no track formats: a Glinter file's header says
  // them, read once for the sound line and the details.
  Glint* glint = gfile->kind == GFILE_KIND_GLINTER ? GlintOpen(gfile->name, 0, 0) : nullptr;
  // The first Glinter track with sound wins. Other inputs ask the sound input only when the media
  // input reports sound, and so does a Glinter file whose header did not open.
  std::string sound = "none";
  if (glint) {
    for (uint32_t format : glint->track_format)
      if (sound == "none" && !track_text(format).empty()) sound = track_text(format);
  } else if (gfile->has_sound) {
    sound = sound_input_text(gfile->name);
  }
  std::printf("sound: %s\n", sound.c_str());
  std::printf("file: %s\n", gfile->name);
  std::printf("file size: %" PRIu64 " bytes\n", gfile->file_size);
  if (gfile->has_alpha) std::printf("alpha: yes\n");
  // A Glinter file's details have a picture line of their own.
  if (const std::string picture = picture_text(gfile); !picture.empty() && !glint)
    std::printf("picture: %s\n", picture.c_str());
  if (gfile->kind < 32) print_still_details(gfile);
  if (glint) print_glinter_details(glint);
  if (gfile->kind == GFILE_KIND_DORN) print_dorn_details(gfile->name);
  GlintClose(glint);
  GFileClose(gfile);
  return 0;
}

inline void info_usage(FILE* out) {
  std::fputs(
      "usage: orx info INPUT [--bits 8|32] [--refine] [--system-colours free|reserve]\n"
      "                [/switches]\n"
      "  What the media input makes of INPUT, one 'key: value' line each: kind,\n"
      "  width, height, frames, rate and sound first, then what the kind adds.\n"
      "  The switches are the media input's (orx help lists them).\n",
      out);
}

inline int info_command_line(int argc, char** argv) {
  std::vector<char*> names, rest;
  std::string error;
  const OptionWords words{{"--bits", "--system-colours"}, {"--refine"}};
  // Any failure to split the words is a usage error, exit status 2.
  if (!split_command_line(argc, argv, words, 1, names, rest, "info", error)) {
    std::fprintf(stderr, "orx: %s\n", error.c_str());
    return 2;
  }
  // Exactly one INPUT is taken. Otherwise names_given words the count, and the usage follows on
  // standard error.
  if (names.size() != 1) {
    std::fprintf(stderr, "orx: info takes one INPUT (%s)\n", names_given(names.size()).c_str());
    info_usage(stderr);
    return 2;
  }
  return info_command(names[0], int(rest.size()), rest.data());
}

}  // namespace orx
