// Writes the fuzz seeds of the RLA and program-resource readers from the
// test builders. Runs only when GLINT_WRITE_FUZZ_SEEDS names the corpus
// directory (fuzz/corpus): the seeds are committed, not rebuilt each run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/pe_builder.h"
#include "support/rla_builder.h"

namespace media {
namespace {

void write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

TEST(FuzzSeeds, Write) {
  const char* dir = std::getenv("GLINT_WRITE_FUZZ_SEEDS");
  if (!dir) GTEST_SKIP() << "set GLINT_WRITE_FUZZ_SEEDS to the corpus directory";
  const std::string rla = std::string(dir) + "/rla/";
  const std::string pe = std::string(dir) + "/pe_resources/";

  write(rla + "plain.rla", test::make_picture(9, 4).file.bytes());
  write(rla + "no_matte.rla", test::make_picture(5, 3, false).file.bytes());
  test::RlaPicture z_u = test::make_picture(
      4, 2, true,
      test::channel(test::be_floats({-1, -2, -1e30f, -3})) + test::channel({1, 2, 3, 4}) +
          test::channel(test::be_floats({0, 1, 0.5f, 0.5f, 1, 0, 0.25f, 0.75f})));
  z_u.file.chan_text = "rgb(ZEU)";
  write(rla + "depth_uv.rla", z_u.file.bytes());
  test::RlaPicture n =
      test::make_picture(3, 2, true, test::channel(std::vector<uint8_t>(12, 0x9C)));
  n.file.chan_text = "(N)";
  n.file.revision = -3;
  write(rla + "normal.rla", n.file.bytes());

  test::PeFile player;
  player.strings = {u"Player:600"};
  player.padding = 64;
  write(pe + "pe32.exe", player.bytes());
  player.pe32plus = true;
  player.strings = {u"", u"C:\\x", u"at:700"};
  write(pe + "pe32plus.exe", player.bytes());
  player.block = 2;
  write(pe + "no_block.exe", player.bytes());
}

}  // namespace
}  // namespace media
