// Builds small QuickTime movies for tests and fuzz seeds: an `mdat` with
// every sample, then a `moov` (optionally compressed) with one track per
// MovieTrack, each with its sample tables and an optional edit list.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qtbuild {

using Bytes = std::vector<uint8_t>;

inline void be16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
inline void be32(Bytes& b, uint32_t v) {
  be16(b, v >> 16);
  be16(b, v);
}
inline void be64(Bytes& b, uint64_t v) {
  be32(b, uint32_t(v >> 32));
  be32(b, uint32_t(v));
}
inline Bytes atom(const std::string& type, const std::vector<Bytes>& parts) {
  Bytes body;
  for (const Bytes& p : parts) body.insert(body.end(), p.begin(), p.end());
  Bytes b;
  be32(b, uint32_t(body.size() + 8));
  b.insert(b.end(), type.begin(), type.end());
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
inline Bytes words(std::initializer_list<uint32_t> v) {
  Bytes b;
  for (uint32_t x : v) be32(b, x);
  return b;
}

// A video sample description; `colours` (red, green, blue per entry) makes
// it carry its own colour table (id 0), otherwise the id is `table_id`.
inline Bytes video_entry(const std::string& coding, uint32_t width, uint32_t height, uint32_t depth,
                         const std::vector<std::array<uint8_t, 3>>& colours = {},
                         uint16_t table_id = 0xFFFF) {
  Bytes e(78, 0);  // after size and type: reserved, index, version ... name
  e[7] = 1;        // data reference index
  e[24] = uint8_t(width >> 8), e[25] = uint8_t(width);
  e[26] = uint8_t(height >> 8), e[27] = uint8_t(height);
  e[74] = uint8_t(depth >> 8), e[75] = uint8_t(depth);
  if (colours.empty()) {
    e[76] = uint8_t(table_id >> 8), e[77] = uint8_t(table_id);
  } else {
    e[76] = e[77] = 0;
    be32(e, 0);  // seed
    be16(e, 0);  // flags
    be16(e, uint32_t(colours.size() - 1));
    for (size_t k = 0; k < colours.size(); ++k) {
      be16(e, uint32_t(k));
      for (const uint8_t c : colours[k]) be16(e, uint32_t(c) << 8 | c);
    }
  }
  return atom(coding, {e});
}

// A version 0 sound description.
inline Bytes sound_entry(const std::string& coding, uint32_t channels, uint32_t bits,
                         uint32_t rate) {
  Bytes e(28, 0);
  e[7] = 1;
  e[17] = uint8_t(channels);
  e[19] = uint8_t(bits);
  e[24] = uint8_t(rate >> 8), e[25] = uint8_t(rate);
  return atom(coding, {e});
}

// A version 2 sound description (`lpcm`): flags 1 float, 2 big-endian,
// 4 signed integer, 8 packed.
inline Bytes lpcm_entry(uint32_t channels, uint32_t bits, double rate, uint32_t flags,
                        uint32_t bytes_per_packet = 0, uint32_t frames_per_packet = 1) {
  Bytes e(8, 0);
  e[7] = 1;
  be16(e, 2);  // version
  be16(e, 0);
  be32(e, 0);  // vendor
  be16(e, 3), be16(e, 16), be16(e, 0xFFFE), be16(e, 0);
  be32(e, 65536);
  be32(e, 72);  // size of the structure
  uint64_t r;
  std::memcpy(&r, &rate, 8);
  be64(e, r);
  be32(e, channels);
  be32(e, 0x7F000000);
  be32(e, bits);
  be32(e, flags);
  be32(e, bytes_per_packet ? bytes_per_packet : channels * bits / 8);
  be32(e, frames_per_packet);
  return atom("lpcm", {e});
}

struct Edit {
  uint64_t duration;   // in the movie's time scale
  int64_t media_time;  // -1: empty
};

struct MovieTrack {
  std::string handler;  // "vide" or "soun"
  Bytes entry;
  uint32_t time_scale;
  uint64_t duration;
  std::vector<uint32_t> durations;  // per sample (stts); sound: {sample frames}
  std::vector<Bytes> samples;       // video: one per sample; sound: one chunk
  std::vector<Edit> edits = {};
  bool wide_edits = false;  // a version 1 edit list
};

inline Bytes movie(const std::vector<MovieTrack>& tracks, bool compress = false,
                   uint32_t movie_time_scale = 600) {
  Bytes mdat_body;
  std::vector<std::vector<uint32_t>> offsets;
  for (const MovieTrack& t : tracks) {
    offsets.emplace_back();
    for (const Bytes& s : t.samples) {
      offsets.back().push_back(uint32_t(8 + mdat_body.size()));
      mdat_body.insert(mdat_body.end(), s.begin(), s.end());
    }
  }
  Bytes mvhd = words({0, 0, 0, movie_time_scale, 0});
  mvhd.resize(100, 0);
  std::vector<Bytes> moov_parts{atom("mvhd", {mvhd})};
  for (size_t k = 0; k < tracks.size(); ++k) {
    const MovieTrack& t = tracks[k];
    const bool sound = t.handler == "soun";
    Bytes stts = words({0, uint32_t(t.durations.size())});
    for (uint32_t d : t.durations) {
      const Bytes e = words({1, d});
      stts.insert(stts.end(), e.begin(), e.end());
    }
    Bytes stsz, stsc, stco = words({0, uint32_t(offsets[k].size())});
    for (uint32_t o : offsets[k]) be32(stco, o);
    if (sound) {
      // One chunk of sample frames.
      const uint32_t frames = t.durations.empty() ? 0 : t.durations[0];
      stsz = words({0, 1, frames});
      stsc = words({0, 1, 1, frames, 1});
    } else {
      stsz = words({0, 0, uint32_t(t.samples.size())});
      for (const Bytes& s : t.samples) be32(stsz, uint32_t(s.size()));
      stsc = words({0, 1, 1, 1, 1});
    }
    Bytes mdhd = words({0, 0, 0, t.time_scale, uint32_t(t.duration)});
    be32(mdhd, 0);
    const Bytes stbl =
        atom("stbl",
             {atom("stsd", {words({0, 1}), t.entry}), atom("stts", {sound ? words({0, 0}) : stts}),
              atom("stsc", {stsc}), atom("stsz", {stsz}), atom("stco", {stco})});
    std::vector<Bytes> trak_parts;
    if (!t.edits.empty()) {
      Bytes elst = words({t.wide_edits ? 0x01000000u : 0u, uint32_t(t.edits.size())});
      for (const Edit& e : t.edits) {
        if (t.wide_edits) {
          be64(elst, e.duration);
          be64(elst, uint64_t(e.media_time));
        } else {
          be32(elst, uint32_t(e.duration));
          be32(elst, uint32_t(int32_t(e.media_time)));
        }
        be32(elst, 0x00010000);  // rate 1.0
      }
      trak_parts.push_back(atom("edts", {atom("elst", {elst})}));
    }
    trak_parts.push_back(atom(
        "mdia",
        {atom("mdhd", {mdhd}),
         atom("hdlr", {words({0, 0}), Bytes(t.handler.begin(), t.handler.end()), Bytes(12, 0)}),
         atom("minf", {stbl})}));
    moov_parts.push_back(atom("trak", trak_parts));
  }
  Bytes moov = atom("moov", moov_parts);
  if (compress) {
    uLongf size = compressBound(uLong(moov.size()));
    Bytes z(size);
    compress2(z.data(), &size, moov.data(), uLong(moov.size()), 9);
    z.resize(size);
    Bytes cmvd;
    be32(cmvd, uint32_t(moov.size()));
    cmvd.insert(cmvd.end(), z.begin(), z.end());
    moov = atom("moov",
                {atom("cmov", {atom("dcom", {Bytes{'z', 'l', 'i', 'b'}}), atom("cmvd", {cmvd})})});
  }
  Bytes file = atom("mdat", {mdat_body});
  file.insert(file.end(), moov.begin(), moov.end());
  return file;
}

}  // namespace qtbuild
