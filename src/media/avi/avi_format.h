// Four-character codes, flags and record sizes of the AVI container shared
// by our writer and reader. All numbers in the file are little-endian.
#pragma once

#include <cstdint>

namespace media::avi {

constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

inline constexpr uint32_t kRiff = fourcc("RIFF");
inline constexpr uint32_t kList = fourcc("LIST");
inline constexpr uint32_t kAvi = fourcc("AVI ");
inline constexpr uint32_t kAvix = fourcc("AVIX");
inline constexpr uint32_t kHdrl = fourcc("hdrl");
inline constexpr uint32_t kAvih = fourcc("avih");
inline constexpr uint32_t kStrl = fourcc("strl");
inline constexpr uint32_t kStrh = fourcc("strh");
inline constexpr uint32_t kStrf = fourcc("strf");
inline constexpr uint32_t kIndx = fourcc("indx");
inline constexpr uint32_t kOdml = fourcc("odml");
inline constexpr uint32_t kDmlh = fourcc("dmlh");
inline constexpr uint32_t kMovi = fourcc("movi");
inline constexpr uint32_t kRec = fourcc("rec ");
inline constexpr uint32_t kIdx1 = fourcc("idx1");
inline constexpr uint32_t kJunk = fourcc("JUNK");
inline constexpr uint32_t kVids = fourcc("vids");
inline constexpr uint32_t kAuds = fourcc("auds");

// Main header flags.
inline constexpr uint32_t kAvifHasIndex = 0x10;
inline constexpr uint32_t kAvifIsInterleaved = 0x100;

// `idx1` entry flags.
inline constexpr uint32_t kIndexKeyFrame = 0x10;
inline constexpr uint32_t kIndexNoTime = 0x100;  // palette changes take no time

// OpenDML index types; a standard index entry's size with this bit set is a
// frame that is not a key frame.
inline constexpr uint8_t kIndexOfIndexes = 0;
inline constexpr uint8_t kIndexOfChunks = 1;
inline constexpr uint32_t kDeltaFrameBit = 0x80000000u;

inline constexpr uint32_t kAvihBytes = 56;
inline constexpr uint32_t kStrhBytes = 56;
inline constexpr uint32_t kBitmapHeaderBytes = 40;
inline constexpr uint32_t kWaveFormatBytes = 18;
inline constexpr uint32_t kDmlhBytes = 248;
inline constexpr uint32_t kIndexHeaderBytes = 24;  // after the chunk header, both index kinds
inline constexpr uint32_t kSuperEntryBytes = 16;
inline constexpr uint32_t kStdEntryBytes = 8;
inline constexpr uint32_t kIdx1EntryBytes = 16;

// Bitmap compressions.
inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiRle8 = 1;
inline constexpr uint32_t kBiRle4 = 2;
inline constexpr uint32_t kBiBitfields = 3;

// The two-character stream number and type at the start of a data chunk id:
// "00db" is stream 0, "01wb" stream 1.
constexpr uint32_t stream_chunk(unsigned stream, const char (&type)[3]) {
  return uint32_t('0' + stream / 10) | uint32_t('0' + stream % 10) << 8 |
         uint32_t(uint8_t(type[0])) << 16 | uint32_t(uint8_t(type[1])) << 24;
}

// The stream number of a data chunk id (two decimal digits), or -1.
constexpr int stream_of_chunk(uint32_t id) {
  const unsigned a = id & 0xFF, b = (id >> 8) & 0xFF;
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return int(a - '0') * 10 + int(b - '0');
}

// The same chunk type for stream `stream` (0..99).
constexpr uint32_t with_stream(uint32_t id, int stream) {
  return uint32_t('0' + stream / 10) | uint32_t('0' + stream % 10) << 8 | (id & 0xFFFF0000u);
}

// The two-letter type of a data chunk id ("db", "dc", "wb", "pc").
constexpr uint32_t chunk_type(uint32_t id) { return id >> 16; }
constexpr uint32_t type_code(const char (&t)[3]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8;
}

}  // namespace media::avi
