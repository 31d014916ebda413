// What each output kind of `orx convert` holds: its extensions, the depths
// --bits may ask for, the compressions and the depth each one exists at,
// and whether it interlaces. One table, so the command line can refuse a
// choice before any work and list the valid ones, and so the rules can move
// into the media output's own table once it has one.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "orxutil/ogfile.h"

namespace orx {

// A compression a kind takes, and the one depth it exists at (0: any of
// the kind's depths).
struct CompressionRule {
  uint32_t compression;  // OGFILE_COMPRESS_*
  uint32_t only_bits;
};

struct OutputRule {
  const char* name;                 // as messages say it
  const char* extensions;           // upper case, space separated, each with its dot
  int kind;                         // OGFILE_KIND_*, or kGlinterKind / kWaveKind
  uint32_t depths[4];               // what --bits may ask for, 0 ends the list
  CompressionRule compressions[8];  // {0, 0} ends the list
  bool interlace;
};

constexpr int kGlinterKind = 1000;
constexpr int kWaveKind = 1001;

inline const OutputRule* output_rules(size_t& count) {
  static const OutputRule rules[] = {
      {"AVI",
       ".AVI",
       OGFILE_KIND_AVI,
       {8, 24},
       {{OGFILE_COMPRESS_NONE, 0}, {OGFILE_COMPRESS_RLE, 8}},
       false},
      {"FLIC", ".FLC .FLI", OGFILE_KIND_FLIC, {8}, {{OGFILE_COMPRESS_NONE, 0}}, false},
      {"BMP",
       ".BMP",
       OGFILE_KIND_BMP,
       {1, 8, 24},
       {{OGFILE_COMPRESS_NONE, 0}, {OGFILE_COMPRESS_RLE, 8}},
       false},
      {"PCX", ".PCX", OGFILE_KIND_PCX, {1, 8}, {{OGFILE_COMPRESS_RLE, 0}}, false},
      {"TGA",
       ".TGA",
       OGFILE_KIND_TGA,
       {24},
       {{OGFILE_COMPRESS_NONE, 0}, {OGFILE_COMPRESS_RLE, 0}},
       false},
      {"GIF", ".GIF", OGFILE_KIND_GIF, {1, 8}, {{OGFILE_COMPRESS_LZW, 0}}, false},
      {"PNG", ".PNG", OGFILE_KIND_PNG, {1, 8, 16, 24}, {{OGFILE_COMPRESS_DEFLATE, 0}}, true},
      {"TIFF",
       ".TIF .TIFF",
       OGFILE_KIND_TIFF,
       {1, 8, 16, 24},
       {{OGFILE_COMPRESS_NONE, 0},
        {OGFILE_COMPRESS_LZW, 0},
        {OGFILE_COMPRESS_PACKBITS, 0},
        {OGFILE_COMPRESS_G3, 1},
        {OGFILE_COMPRESS_G4, 1},
        {OGFILE_COMPRESS_RLE, 1},
        {OGFILE_COMPRESS_DEFLATE, 0}},
       false},
      // 8-bit frames are stored as their colours.
      {"JPEG", ".JPG .JPEG", OGFILE_KIND_JPEG, {8, 24}, {{OGFILE_COMPRESS_NONE, 0}}, false},
      {"Glinter", ".GNT", kGlinterKind, {8}, {{OGFILE_COMPRESS_NONE, 0}}, false},
      {"WAV", ".WAV", kWaveKind, {}, {}, false},
  };
  count = sizeof rules / sizeof rules[0];
  return rules;
}

// The rule for an extension (".png", any case, with its dot); null when
// no output kind has it.
inline const OutputRule* output_rule_for(const std::string& extension) {
  std::string wanted;
  for (char c : extension) wanted += char(std::toupper(static_cast<unsigned char>(c)));
  size_t count = 0;
  const OutputRule* rules = output_rules(count);
  for (size_t k = 0; k < count && !wanted.empty(); ++k) {
    const std::string list = std::string(" ") + rules[k].extensions + " ";
    if (list.find(" " + wanted + " ") != std::string::npos) return &rules[k];
  }
  return nullptr;
}

// Every output extension, lower case, for messages: ".avi, .flc, ...".
inline std::string output_extensions_text() {
  size_t count = 0;
  const OutputRule* rules = output_rules(count);
  std::string text;
  for (size_t k = 0; k < count; ++k) {
    for (const char* p = rules[k].extensions; *p; ++p) {
      if (*p == ' ') {
        text += ", ";
        continue;
      }
      text += char(std::tolower(static_cast<unsigned char>(*p)));
    }
    if (k + 1 < count) text += ", ";
  }
  return text;
}

inline const char* compression_word(uint32_t compression) {
  static const char* const words[] = {"default",  "none", "rle", "lzw",
                                      "packbits", "g3",   "g4",  "deflate"};
  return compression < 8 ? words[compression] : "?";
}

// "1, 8, 16 or 24" from a zero-ended list.
template <typename T, typename Text>
std::string choice_list(const T* items, size_t max, Text text) {
  size_t n = 0;
  while (n < max && items[n]) ++n;
  std::string out;
  for (size_t k = 0; k < n; ++k) {
    if (k) out += k + 1 == n ? " or " : ", ";
    out += text(items[k]);
  }
  return out;
}

inline bool rule_holds_bits(const OutputRule& rule, uint32_t bits) {
  for (uint32_t d : rule.depths)
    if (d == bits) return true;
  return false;
}

inline const CompressionRule* rule_compression(const OutputRule& rule, uint32_t compression) {
  for (const CompressionRule& c : rule.compressions)
    if (c.compression == compression) return &c;
  return nullptr;
}

// Checks --bits, --compress, --codec and --interlace against the output
// kind and fills in the depth a compression implies. `bits` is 0 when not
// asked for. False with a usage message naming the valid choices.
inline bool apply_output_rule(const OutputRule& rule, int& bits, uint32_t& compression,
                              uint32_t avi_codec, bool interlace, std::string& error) {
  auto number = [](uint32_t v) { return std::to_string(v); };
  if (bits && !rule_holds_bits(rule, uint32_t(bits))) {
    error = "--bits " + std::to_string(bits) + ": " + rule.name + " holds " +
            (rule.depths[0] ? choice_list(rule.depths, 4, number) + " bits" : "no pictures");
    return false;
  }
  if (interlace && !rule.interlace) {
    error = std::string("--interlace: ") + rule.name + " output has no interlacing (PNG has)";
    return false;
  }
  // --codec rle8 is the AVI's run-length compression.
  if (rule.kind == OGFILE_KIND_AVI && avi_codec == 1) {
    if (compression && compression != OGFILE_COMPRESS_RLE) {
      error = "--codec rle8 and --compress " + std::string(compression_word(compression)) +
              " cannot be combined";
      return false;
    }
    compression = OGFILE_COMPRESS_RLE;
  }
  if (!compression) return true;
  const CompressionRule* c = rule_compression(rule, compression);
  if (!c) {
    uint32_t kinds[9] = {};
    for (size_t k = 0; k < 8 && rule.compressions[k].compression; ++k)
      kinds[k] = rule.compressions[k].compression;
    error =
        std::string("--compress ") + compression_word(compression) + ": " + rule.name + " takes " +
        (kinds[0]
             ? choice_list(kinds, 8, [](uint32_t v) { return std::string(compression_word(v)); })
             : std::string("no compression choice"));
    return false;
  }
  if (c->only_bits && bits && uint32_t(bits) != c->only_bits) {
    const std::string what = rule.kind == OGFILE_KIND_AVI && avi_codec == 1
                                 ? std::string("--codec rle8")
                                 : std::string("--compress ") + compression_word(compression);
    error = what + " exists only at " + std::to_string(c->only_bits) + " bit" +
            (c->only_bits == 1 ? "" : "s") + " in " + rule.name + ", not --bits " +
            std::to_string(bits);
    return false;
  }
  if (c->only_bits) bits = int(c->only_bits);
  return true;
}

}  // namespace orx
