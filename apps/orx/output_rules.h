// What each output kind of `orx convert` holds, asked of the library's
// output table (OGFileOutputDescribe, OGFileOutputCompressions), so the
// command line can refuse a choice before any work and list the valid
// ones. Only the two outputs orx writes itself (.gnt, .wav) are described
// here.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "orxutil/ogfile.h"

namespace orx {

constexpr int kGlinterKind = 1000;
constexpr int kWaveKind = 1001;

inline constexpr uint32_t kRuleDepths[] = {1, 8, 16, 24};

struct OutputRule {
  std::string name;           // as messages say it
  int kind = -1;              // OGFILE_KIND_*, or kGlinterKind / kWaveKind
  uint32_t depths = 0;        // OGFILE_DEPTH(bits) of what --bits may ask for
  uint32_t compressions = 0;  // OGFILE_COMPRESSION(c) written at some depth
  bool interlace = false;
  bool animates = false;
  bool deflate_levels = false;  // --compress 0-9 is taken
};

// The library's output kind number `index` (0, 1, ...); false past the last.
inline bool library_output(uint32_t index, OGFileOutputInfo& info) {
  info = OGFileOutputInfo{};
  info.size = sizeof info;
  return OGFileOutputDescribe(index, &info) != 0;
}

inline bool same_letters(const std::string& a, const char* b, size_t n) {
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether "tif/tiff" holds `wanted` (no dot, any case).
inline bool extension_listed(const char* list, const std::string& wanted) {
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, '/');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    if (same_letters(wanted, p, n)) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

// The rule for an extension (".png", any case, with its dot); false when
// no output kind has it.
inline bool output_rule_for(const std::string& extension, OutputRule& rule) {
  if (extension.size() < 2 || extension[0] != '.') return false;
  const std::string wanted = extension.substr(1);
  if (same_letters(wanted, "gnt", 3)) {
    rule = OutputRule{"Glinter",       kGlinterKind,
                      OGFILE_DEPTH(8), OGFILE_COMPRESSION(OGFILE_COMPRESS_NONE),
                      false,           false};
    return true;
  }
  if (same_letters(wanted, "wav", 3)) {
    rule = OutputRule{"WAV", kWaveKind, 0, 0, false, false};
    return true;
  }
  OGFileOutputInfo info{};
  for (uint32_t i = 0; library_output(i, info); ++i) {
    if (!extension_listed(info.extensions, wanted)) continue;
    rule = OutputRule{info.name,           info.kind,          info.depths,
                      info.compressions,   info.interlaces != 0, info.animates != 0,
                      info.deflate_levels != 0};
    return true;
  }
  return false;
}

// Every output extension, lower case, for messages: ".avi, .flc, ...".
inline std::string output_extensions_text() {
  std::string text;
  OGFileOutputInfo info{};
  for (uint32_t i = 0; library_output(i, info); ++i) {
    text += text.empty() ? "." : ", .";
    for (const char* p = info.extensions; *p; ++p)
      text += *p == '/' ? std::string(", .") : std::string(1, *p);
  }
  return text + ", .gnt, .wav";
}

// The kinds that interlace, for messages: "PNG".
inline std::string interlacing_kinds() {
  std::string text;
  OGFileOutputInfo info{};
  for (uint32_t i = 0; library_output(i, info); ++i)
    if (info.interlaces) text += (text.empty() ? "" : ", ") + std::string(info.name);
  return text;
}

inline const char* compression_word(uint32_t compression) {
  static const char* const words[] = {"default",  "none", "rle", "lzw",
                                      "packbits", "g3",   "g4",  "deflate"};
  return compression < 8 ? words[compression] : "?";
}

// "1, 8, 16 or 24" from the set bits of `set` among `values`.
template <typename Text>
std::string choice_list(uint32_t set, const uint32_t* values, size_t count,
                        uint32_t (*bit)(uint32_t), Text text) {
  std::string out;
  size_t n = 0, total = 0;
  for (size_t k = 0; k < count; ++k) total += (set & bit(values[k])) != 0;
  for (size_t k = 0; k < count; ++k) {
    if (!(set & bit(values[k]))) continue;
    if (n) out += n + 1 == total ? " or " : ", ";
    out += text(values[k]);
    ++n;
  }
  return out;
}

inline uint32_t depth_flag(uint32_t bits) { return OGFILE_DEPTH(bits); }
inline uint32_t compression_flag(uint32_t c) { return OGFILE_COMPRESSION(c); }

inline std::string depths_text(uint32_t depths) {
  return choice_list(depths, kRuleDepths, 4, depth_flag,
                     [](uint32_t v) { return std::to_string(v); });
}

// The depths of the rule's kind at which it writes `compression`.
inline uint32_t depths_with(const OutputRule& rule, uint32_t compression) {
  if (rule.kind == kGlinterKind || rule.kind == kWaveKind)
    return (rule.compressions & OGFILE_COMPRESSION(compression)) ? rule.depths : 0;
  uint32_t depths = 0;
  for (uint32_t d : kRuleDepths)
    if ((rule.depths & OGFILE_DEPTH(d)) &&
        (OGFileOutputCompressions(rule.kind, d) & OGFILE_COMPRESSION(compression)))
      depths |= OGFILE_DEPTH(d);
  return depths;
}

// Checks --bits, --compress, --codec and --interlace against the output
// kind and fills in the depth a compression implies (one that exists at a
// single depth selects it). `bits` is 0 when not asked for. False with a
// usage message naming the valid choices.
inline bool apply_output_rule(const OutputRule& rule, int& bits, uint32_t& compression,
                              uint32_t avi_codec, bool interlace, std::string& error) {
  if (bits && !(rule.depths & OGFILE_DEPTH(uint32_t(bits)))) {
    error = "--bits " + std::to_string(bits) + ": " + rule.name + " holds " +
            (rule.depths ? depths_text(rule.depths) + " bits" : "no pictures");
    return false;
  }
  if (interlace && !rule.interlace) {
    error = "--interlace: " + rule.name + " output has no interlacing (" + interlacing_kinds() +
            " has)";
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
  const uint32_t depths = depths_with(rule, compression);
  if (!depths) {
    static const uint32_t all[] = {1, 2, 3, 4, 5, 6, 7};
    error = std::string("--compress ") + compression_word(compression) + ": " + rule.name +
            " takes " +
            (rule.compressions
                 ? choice_list(rule.compressions, all, 7, compression_flag,
                               [](uint32_t v) { return std::string(compression_word(v)); })
                 : std::string("no compression choice"));
    return false;
  }
  const bool one_depth = (depths & (depths - 1)) == 0;
  if (bits && !(depths & OGFILE_DEPTH(uint32_t(bits)))) {
    const std::string what = rule.kind == OGFILE_KIND_AVI && avi_codec == 1
                                 ? std::string("--codec rle8")
                                 : std::string("--compress ") + compression_word(compression);
    error = what + " exists only at " + depths_text(depths) + " bit" +
            (depths == OGFILE_DEPTH(1) ? "" : "s") + " in " + rule.name + ", not --bits " +
            std::to_string(bits);
    return false;
  }
  if (one_depth && !bits && depths != rule.depths)
    for (uint32_t d : kRuleDepths)
      if (depths == OGFILE_DEPTH(d)) bits = int(d);
  return true;
}

}  // namespace orx
