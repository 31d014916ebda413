// The output table as callers see it (OGFileOutputDescribe,
// OGFileOutputCompressions): what it says an output holds must be exactly
// what OGFileCreate accepts and OGFileOutputKind names, kind by kind.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "orxutil/ogfile.h"
#include "support/temp_dir.h"

namespace {

using glint::test::TempDir;

std::vector<OGFileOutputInfo> table() {
  std::vector<OGFileOutputInfo> kinds;
  for (uint32_t i = 0;; ++i) {
    OGFileOutputInfo info{};
    info.size = sizeof info;
    if (!OGFileOutputDescribe(i, &info)) break;
    kinds.push_back(info);
  }
  return kinds;
}

std::vector<std::string> extensions(const OGFileOutputInfo& info) {
  std::vector<std::string> out(1);
  for (const char* p = info.extensions; *p; ++p) {
    if (*p == '/')
      out.emplace_back();
    else
      out.back() += *p;
  }
  return out;
}

// Creates (and abandons) an output; whether the library accepted it.
bool accepts(const std::string& name, uint32_t format, uint32_t bits, uint32_t compression) {
  OGFileOptions options{};
  options.size = sizeof options;
  options.output_bits = bits;
  options.compression = compression;
  OGFile* o = OGFileCreateWith(nullptr, name.c_str(), 1, 15, 1, 8, 4, 8, nullptr, OGFILE_OVERWRITE,
                               format, &options);
  if (!o) return false;
  OGFileAbandon(o);
  return true;
}

constexpr uint32_t kDepths[] = {1, 8, 16, 24};

TEST(OGFileOutputTable, EveryKindOnceWithItsOwnExtensions) {
  const auto kinds = table();
  ASSERT_FALSE(kinds.empty());
  std::set<int32_t> seen;
  std::set<std::string> names;
  for (const OGFileOutputInfo& k : kinds) {
    EXPECT_TRUE(seen.insert(k.kind).second) << k.name;
    EXPECT_NE(k.depths, 0u) << k.name;
    for (const std::string& e : extensions(k)) EXPECT_TRUE(names.insert(e).second) << e;
  }
  // Past the end, and a caller's older (shorter) record: only its fields.
  OGFileOutputInfo info{};
  info.size = sizeof info;
  EXPECT_EQ(OGFileOutputDescribe(uint32_t(kinds.size()), &info), 0);
  EXPECT_EQ(OGFileOutputDescribe(0, nullptr), 0);
  OGFileOutputInfo short_record{};
  short_record.size = offsetof(OGFileOutputInfo, name);
  short_record.name = "untouched";
  EXPECT_EQ(OGFileOutputDescribe(0, &short_record), 1);
  EXPECT_STREQ(short_record.name, "untouched");
  EXPECT_EQ(short_record.kind, kinds[0].kind);
}

TEST(OGFileOutputTable, DepthsAreWhatCreateAcceptsAndExtensionsName) {
  TempDir dir;
  for (const OGFileOutputInfo& k : table()) {
    for (const std::string& e : extensions(k)) {
      const std::string name = dir.file("out." + e);
      for (const bool true_colour : {false, true}) {
        const uint32_t format = true_colour ? 0 : OGFILE_FORMAT_8BIT;
        // True-colour frames are written at 24 bits: a kind without 24 does
        // not take them, and its extensions name nothing for them.
        const bool takes = !true_colour || (k.depths & OGFILE_DEPTH(24));
        EXPECT_EQ(OGFileOutputKind(name.c_str(), format), takes ? k.kind : -1) << name;
        for (uint32_t bits : kDepths) {
          const bool held =
              k.fixed_bits || ((k.depths & OGFILE_DEPTH(bits)) && !(bits == 8 && true_colour));
          EXPECT_EQ(accepts(name, format, bits, 0), takes && held)
              << name << " at " << bits << (true_colour ? " from true colour" : "");
        }
      }
    }
  }
}

TEST(OGFileOutputTable, CompressionsAreWhatCreateAccepts) {
  TempDir dir;
  for (const OGFileOutputInfo& k : table()) {
    const std::string name = dir.file("out." + extensions(k)[0]);
    uint32_t any = 0;
    for (uint32_t bits : kDepths) {
      if (!(k.depths & OGFILE_DEPTH(bits))) continue;
      const uint32_t written = OGFileOutputCompressions(k.kind, bits);
      any |= written;
      const uint32_t format = bits == 24 ? 0 : OGFILE_FORMAT_8BIT;
      for (uint32_t c = OGFILE_COMPRESS_NONE; c <= OGFILE_COMPRESS_DEFLATE; ++c)
        EXPECT_EQ(accepts(name, format, bits, c), (written & OGFILE_COMPRESSION(c)) != 0)
            << name << " at " << bits << " compression " << c;
      // The format's own default is always there.
      EXPECT_TRUE(accepts(name, format, bits, OGFILE_COMPRESS_DEFAULT)) << name;
    }
    EXPECT_EQ(any, k.compressions) << k.name;
  }
  EXPECT_EQ(OGFileOutputCompressions(12345, 8), 0u);
}

}  // namespace
