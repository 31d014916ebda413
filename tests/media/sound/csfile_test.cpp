// The audio compression stream: every layout and level decoded back by the
// player's own chunk decoder, the level tables, lead-in, length, loop and
// repeat, chunk framing, one-frame chunks and trees that would be too deep.
#include <gtest/gtest.h>

#include <cstring>

#include "glinter/audio_chunk.h"
#include "media/sound/audio_compress.h"
#include "media/sound_fixtures.h"
#include "support/temp_dir.h"

using namespace sound_test;

namespace {

uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

struct Chunk {
  std::string bytes;         // the whole chunk
  std::vector<uint8_t> pcm;  // what the player's decoder makes of it
};

// Splits a file of chunks and decodes each as the player does.
std::vector<Chunk> decode_chunks(const std::string& file, bool compressed) {
  std::vector<Chunk> chunks;
  std::vector<uint32_t> scratch(glint::glinter::kAudioScratchBytes / 4);
  for (size_t at = 0; at + 4 <= file.size();) {
    const uint32_t size = le32(file, at);
    EXPECT_GE(size, 8u);
    EXPECT_EQ(size % 4, 0u) << "chunks are padded to 4 bytes";
    if (size < 8 || at + size > file.size()) break;
    Chunk chunk;
    chunk.bytes = file.substr(at, size);
    if (compressed) {
      const uint32_t length = le32(file, at + 4);
      chunk.pcm.assign(length, 0);
      const auto* bits = reinterpret_cast<const uint8_t*>(file.data() + at + 8);
      const uint64_t done = glint::glinter::decode_audio_chunk(
          {bits, size - 8}, length, scratch, {chunk.pcm.data(), chunk.pcm.size()}, 0);
      EXPECT_EQ(done, length);
    } else {
      chunk.pcm.assign(file.begin() + long(at) + 4, file.begin() + long(at) + size);
    }
    chunks.push_back(std::move(chunk));
    at += size;
  }
  return chunks;
}

std::vector<uint8_t> joined(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> out;
  for (const Chunk& c : chunks) out.insert(out.end(), c.pcm.begin(), c.pcm.end());
  return out;
}

struct StreamRun {
  std::string file;
  std::vector<uint32_t> decompressed;  // last_decompressed_bytes after each put
  uint32_t total_decompressed = 0, total_chunks = 0;
};

// Opens the stream on `input`, puts chunks of `piece` bytes (`count` times,
// or until a put writes nothing) into a file.
StreamRun compress(const glint::test::TempDir& dir, const std::string& input, int32_t level,
                   int32_t loop, int32_t repeat, int32_t lead_ms, int32_t length_ms, uint32_t piece,
                   int count = 0, uint32_t format_code = 0, int32_t bits = 0,
                   int32_t channels = 0) {
  StreamRun run;
  CSFile* stream = CSFileOpen(input.c_str(), level, loop, repeat, lead_ms, length_ms, 0, bits,
                              channels, 0, 0, 0, format_code, 0, nullptr);
  EXPECT_NE(stream, nullptr);
  if (!stream) return run;
  const std::string out_name = dir.file("chunks.bin");
  ORXFile* out = ORXFileCreate(4096, out_name.c_str());
  CSFileSetOutput(stream, out);
  for (int i = 0; count == 0 || i < count; ++i) {
    CSFilePut(stream, piece);
    run.decompressed.push_back(stream->last_decompressed_bytes);
    if (count == 0 && stream->last_decompressed_bytes == 0) break;
    if (i > 100000) break;
  }
  run.total_decompressed = stream->total_decompressed_bytes;
  run.total_chunks = stream->total_chunk_bytes;
  CSFileClose(stream);
  ORXFileClose(out);
  run.file = dir.read("chunks.bin");
  return run;
}

std::string music_wav(uint32_t rate, uint32_t bits, uint32_t channels, size_t frames) {
  const std::vector<int16_t> signal = music_like(frames * channels, bits * 7 + channels);
  std::string data;
  for (int16_t v : signal) {
    if (bits == 16) {
      put(data, uint16_t(v), 2);
    } else {
      data.push_back(char(uint8_t((v >> 8) + 128)));
    }
  }
  return wav(rate, channels, bits, data);
}

TEST(CSFileLevels, TablesAndInterpolation) {
  struct Case {
    int32_t level;
    bool wide;
    uint32_t quality, mask, threshold;
  };
  const Case cases[] = {{0, true, 0, 0xFFFF, 0},     {0, false, 0, 0xFF, 0},
                        {57, true, 57, 0xFF80, 217}, {57, false, 57, 0xF8, 7},
                        {104, true, 4, 0xFFFF, 1},   {99, true, 99, 0xF800, 2969},
                        {99, false, 99, 0xE0, 31},   {10, false, 10, 0xFE, 1},
                        {35, true, 35, 0xFFF0, 40},  {-5, true, 0, 0xFFFF, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const media::sound::LevelSettings s = media::sound::level_settings(c.level, c.wide);
    EXPECT_EQ(s.quality, c.quality);
    EXPECT_EQ(s.mask, c.mask);
    EXPECT_EQ(s.threshold, c.threshold);
  }
}

// Every layout at lossless and lossy levels: the decoded sound equals the
// input at level 0 and stays within the level's threshold above it.
TEST(CSFileRoundTrip, EveryLayoutAndLevelThroughThePlayersDecoder) {
  glint::test::TempDir dir;
  for (uint32_t bits : {8u, 16u})
    for (uint32_t channels : {1u, 2u}) {
      dir.write("in.wav", music_wav(11025, bits, channels, 5000));
      SFile* source = open_plain(dir.file("in.wav"));
      ASSERT_NE(source, nullptr);
      const std::vector<uint8_t> input = read_all(source);
      SFileClose(source);
      for (int32_t level : {0, 23, 57, 99}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) +
                     " channels, level " + std::to_string(level));
        const StreamRun run = compress(dir, dir.file("in.wav"), level, 0, 0, 0, 0, 3001);
        const std::vector<Chunk> chunks = decode_chunks(run.file, true);
        const std::vector<uint8_t> output = joined(chunks);
        ASSERT_EQ(output.size(), input.size());
        EXPECT_EQ(run.total_decompressed, input.size());
        EXPECT_EQ(run.total_chunks, run.file.size());
        const uint32_t threshold = media::sound::level_settings(level, bits == 16).threshold;
        uint32_t worst = 0;
        for (size_t i = 0; i < input.size(); i += bits / 8) {
          const int a = bits == 16 ? int16_t(uint16_t(input[i] | input[i + 1] << 8)) : input[i];
          const int b = bits == 16 ? int16_t(uint16_t(output[i] | output[i + 1] << 8)) : output[i];
          worst = std::max<uint32_t>(worst, uint32_t(std::abs(a - b)));
        }
        EXPECT_LE(worst, threshold);
        if (level == 0) {
          EXPECT_EQ(output, input);
        }
        if (level == 57) {
          EXPECT_GT(worst, 0u) << "a lossy level loses something";
        }
        // The stream tells the chunk's decoded length and its 3 header bits.
        const uint8_t header = uint8_t(chunks.at(0).bytes[8]) & 7;
        EXPECT_EQ(header, 1 | (channels == 2 ? 2 : 0) | (bits == 16 ? 4 : 0));
      }
    }
}

// Lead-in, length (counted from the start of the lead-in), loop-within and
// repeat, on a 1-second 8000 Hz 8-bit mono sound; silence is 0x80.
TEST(CSFileStream, LeadInLengthLoopAndRepeat) {
  glint::test::TempDir dir;
  std::string sound(8000, '\0');
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = char(1 + i % 100);
  dir.write("s.wav", wav(8000, 1, 8, sound));
  auto silence = [](size_t n) { return std::string(n, '\x80'); };
  struct Case {
    const char* what;
    int32_t lead_ms, length_ms, loop, repeat;
    int puts;  // 0: until nothing is written
    std::string expected;
  };
  const Case cases[] = {
      {"the whole sound", 0, 0, 0, 0, 0, sound},
      {"a lead-in keeps the whole sound", 100, 0, 0, 0, 0, silence(800) + sound},
      {"padded to the length", 0, 3000, 0, 0, 0, sound + silence(16000)},
      {"looped to the length", 0, 3000, 1, 0, 0, sound + sound + sound},
      {"lead-in, then looped", 250, 3000, 1, 0, 0,
       silence(2000) + sound + sound + sound.substr(0, 6000)},
      {"cut to the length", 0, 500, 0, 0, 0, sound.substr(0, 4000)},
      {"repeated", 0, 500, 0, 1, 12,
       sound.substr(0, 4000) + sound.substr(0, 4000) + sound.substr(0, 4000)},
      {"repeated with its lead-in", 100, 500, 0, 1, 8,
       silence(800) + sound.substr(0, 3200) + silence(800) + sound.substr(0, 3200)},
      {"a length shorter than the lead-in", 100, 50, 0, 0, 0, silence(400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StreamRun run =
        compress(dir, dir.file("s.wav"), 0, c.loop, c.repeat, c.lead_ms, c.length_ms, 1000, c.puts);
    EXPECT_EQ(bytes_of(joined(decode_chunks(run.file, true))), c.expected);
  }

  // A lead-in of 100 ms at 22050 Hz, 16-bit stereo: 8,820 bytes of silence.
  dir.write("w.wav", music_wav(22050, 16, 2, 3000));
  const StreamRun run = compress(dir, dir.file("w.wav"), 0, 0, 0, 100, 0, 20000);
  const std::vector<uint8_t> out = joined(decode_chunks(run.file, true));
  ASSERT_GT(out.size(), 8824u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8820), std::vector<uint8_t>(8820, 0));
  EXPECT_NE(std::vector<uint8_t>(out.begin() + 8820, out.begin() + 8824),
            std::vector<uint8_t>(4, 0));
}

// A sound that yields nothing, looped within a length, ends in silence
// instead of looping for ever.
TEST(CSFileStream, EmptySoundWithLoopEnds) {
  glint::test::TempDir dir;
  dir.write("empty.wav", wav(8000, 1, 8, ""));
  const StreamRun run = compress(dir, dir.file("empty.wav"), 0, 1, 0, 0, 1000, 100000);
  EXPECT_EQ(bytes_of(joined(decode_chunks(run.file, true))), std::string(8000, '\x80'));
}

// A chunk of one sample frame still carries a tree after each tree flag
// (one leaf, delta 0), so a reader that always reads the tree gets the
// first sample right.
TEST(CSFileChunks, OneSampleFrameChunkHasRealTrees) {
  glint::test::TempDir dir;
  dir.write("one.wav", wav(8000, 1, 8, "\x9C"));
  const StreamRun run = compress(dir, dir.file("one.wav"), 0, 0, 0, 0, 0, 1);
  ASSERT_EQ(run.file.size(), 12u);
  EXPECT_EQ(le32(run.file, 0), 12u);
  EXPECT_EQ(le32(run.file, 4), 1u);
  uint32_t bits = le32(run.file, 8);
  // 3 header bits, tree flag 1, a leaf (0) of value 0 (8 bits), the end
  // bit 0, then the sample.
  EXPECT_EQ(bits & 0x7, 1u);
  EXPECT_EQ((bits >> 3) & 1, 1u);
  EXPECT_EQ((bits >> 4) & 0x3FF, 0u);
  EXPECT_EQ((bits >> 14) & 0xFF, 0x9Cu);
  EXPECT_EQ(joined(decode_chunks(run.file, true)), std::vector<uint8_t>{0x9C});

  dir.write("two.wav", wav(8000, 2, 16, bytes_of(pcm16({-2, 300}))));
  const StreamRun stereo = compress(dir, dir.file("two.wav"), 0, 0, 0, 0, 0, 4);
  EXPECT_EQ(joined(decode_chunks(stereo.file, true)), pcm16({-2, 300}));
}

// Deltas whose counts grow like the Fibonacci numbers would need codes of
// 31 bits; the tree is flattened before it is written and the chunk still
// decodes exactly.
TEST(CSFileChunks, TooDeepTreesAreFlattenedBeforeWriting) {
  glint::test::TempDir dir;
  std::vector<uint32_t> counts{1, 1};
  while (counts.size() < 32)
    counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
  std::string data(1, '\x80');
  uint8_t sample = 0x80;
  for (size_t k = 0; k < counts.size(); ++k)
    for (uint32_t n = 0; n < counts[k]; ++n) {
      sample = uint8_t(sample + 3 * k + 1);
      data.push_back(char(sample));
    }
  dir.write("deep.wav", wav(44100, 1, 8, data));
  const StreamRun run = compress(dir, dir.file("deep.wav"), 0, 0, 0, 0, 0, uint32_t(data.size()));
  ASSERT_EQ(run.decompressed.at(0), data.size());
  EXPECT_EQ(bytes_of(joined(decode_chunks(run.file, true))), data);
}

// A raw file read at its own format (the format code) is stored as
// uncompressed chunks: the PCM unchanged, chunks padded to 4 bytes without
// adding stray samples inside the sound.
TEST(CSFileChunks, RawFormatCodeStoresUncompressed) {
  glint::test::TempDir dir;
  std::string data;
  for (int i = 0; i < 1501; ++i) put(data, uint16_t(i * 37), 2);
  dir.write("in.pcm", data);
  const uint32_t format = 8000 * 8 + 2;  // 16-bit mono
  const StreamRun run = compress(dir, dir.file("in.pcm"), 0, 0, 0, 0, 0, 1002, 0, format);
  const std::vector<Chunk> chunks = decode_chunks(run.file, false);
  ASSERT_EQ(chunks.size(), 3u);
  std::string body;
  for (size_t i = 0; i + 1 < chunks.size(); ++i) body += bytes_of(chunks[i].pcm);
  EXPECT_EQ(body, data.substr(0, body.size())) << "no padding inside the sound";
  const std::string last = bytes_of(chunks.back().pcm);
  EXPECT_EQ(last.substr(0, data.size() - body.size()), data.substr(body.size()));
  EXPECT_EQ(last.substr(data.size() - body.size()), std::string(2, '\0')) << "silence pads";
}

TEST(CSFileOpen, DefaultLevelAndFormatCode) {
  glint::test::TempDir dir;
  dir.write("cd.wav", music_wav(44100, 16, 2, 100));
  CSFile* stream =
      CSFileOpen(dir.file("cd.wav").c_str(), 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->quality, 4u);
  EXPECT_EQ(stream->delta_mask, 0xFFFFu);
  // 16-bit sound at 44100 Hz: the transform coding.
  EXPECT_NE(stream->dorn_encoder, nullptr);
  EXPECT_EQ(stream->encoders[3], nullptr);
  EXPECT_EQ(stream->fill_pattern, 0u);
  EXPECT_EQ(stream->length_total, 400u);
  CSFileClose(stream);

  messages() = {};
  EXPECT_EQ(
      CSFileOpen(dir.file("none.wav").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, keep_message),
      nullptr);
  EXPECT_EQ(last_error(), "Error opening the audio input file.");
  CSFileClose(nullptr);
  CSFilePut(nullptr, 100);

  char line[] = "/L57 /P /Y3 /D22050 /K2 rest";
  int32_t level = 0, repeat = 0;
  uint32_t format = 0;
  uint64_t offset = 0;
  EXPECT_EQ(CSFileCommandline(line, &level, &repeat, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, &format, &offset),
            176402u);
  EXPECT_EQ(level, 57);
  EXPECT_EQ(repeat, 1);
  EXPECT_EQ(format, 176402u);
  EXPECT_EQ(offset, 2u);
  char plain[] = "x";
  CSFileCommandline(plain, &level, &repeat, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
  EXPECT_EQ(level, 104);
  EXPECT_EQ(repeat, 0);
}

}  // namespace

namespace {

// The stream's chunks, one per frame, stored in an animation by the
// encoder and read back through the sound input: the sound comes back
// whole. Chunks the encoder cannot frame are refused.
TEST(CSFileChunks, ChunksInAnAnimationReadBackThroughTheSoundInput) {
  glint::test::TempDir dir;
  dir.write("in.wav", music_wav(8000, 16, 2, 4000));  // 0.5 s
  CSFile* stream =
      CSFileOpen(dir.file("in.wav").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(stream, nullptr);
  ORXFile* out = ORXFileCreate(4096, dir.file("chunks.bin").c_str());
  CSFileSetOutput(stream, out);
  std::vector<uint32_t> sizes;
  for (int f = 0; f < 10; ++f) {  // 10 frames of 50 ms: 1600 bytes each
    CSFilePut(stream, 1600);
    sizes.push_back(stream->last_chunk_bytes);
  }
  CSFileClose(stream);
  ORXFileClose(out);
  const std::string chunks = dir.read("chunks.bin");

  GlintEncoder* encoder = GlintEncoderOpen(4, 4, 50, 0);
  ASSERT_NE(encoder, nullptr);
  std::vector<uint8_t> pixels(16, 2), palette(768, 9);
  const uint32_t format = 8000 | GLINT_FORMAT_STEREO | GLINT_FORMAT_16BIT | GLINT_FORMAT_COMPRESSED;
  size_t at = 0;
  for (uint32_t size : sizes) {
    ASSERT_EQ(GlintEncoderAddFrame(encoder, pixels.data(), at ? nullptr : palette.data()), 1);
    ASSERT_EQ(GlintEncoderAddTrackChunk(encoder, 1, format, chunks.data() + at, size), 1);
    at += size;
  }
  const uint8_t unframed[8] = {12, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(GlintEncoderAddTrackChunk(encoder, 1, format, unframed, 8), 0) << "length word";
  EXPECT_EQ(GlintEncoderAddTrackChunk(encoder, 1, format, chunks.data(), 6), 0) << "not 4-aligned";
  EXPECT_EQ(
      GlintEncoderAddTrackChunk(encoder, 1, format & ~GLINT_FORMAT_STEREO, chunks.data(), sizes[0]),
      0)
      << "another format";
  ASSERT_EQ(GlintEncoderWrite(encoder, dir.file("a.gnt").c_str()), 1);
  GlintEncoderClose(encoder);

  SFile* sound = open_plain(dir.file("in.wav"));
  ASSERT_NE(sound, nullptr);
  const std::vector<uint8_t> expected = read_all(sound);
  SFileClose(sound);
  sound = SFileOpen(dir.file("a.gnt").c_str(), 0, 0, 0, 0, 0, 2, 0, 0, 0, nullptr);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(read_all(sound), expected);
  SFileClose(sound);
}

}  // namespace
