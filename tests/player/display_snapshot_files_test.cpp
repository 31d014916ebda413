// Snapshot files are written like every other output: through a new
// temporary file with an unpredictable name. The old name, PATH.tmp, could
// be planted as a link to another file, which the snapshot then replaced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "animation_fixture.h"

namespace {

using glint::test::AnimationTest;

class SnapshotFiles : public AnimationTest {};

TEST_F(SnapshotFiles, PlantedLinksAtTheOldTemporaryNamesAreNotFollowed) {
  const std::string snapshots = snapshot_every_present();
  dir.write("victim", "secret");
  for (int n = 1; n <= 4; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "/snapshot-%04d.ppm.tmp", n);
    ASSERT_EQ(symlink(dir.file("victim").c_str(), (snapshots + name).c_str()), 0);
  }
  const auto r = run("SCREENGRAPHICS OK 16 8\nSCREENCLEAR 3\nSCREENCLEAR 4\n");
  ASSERT_EQ(r.error(), "");
  EXPECT_EQ(dir.read("victim"), "secret");
  int pictures = 0, links = 0;
  for (const auto& e : std::filesystem::directory_iterator(snapshots)) {
    if (e.is_symlink()) {
      ++links;
    } else {
      ++pictures;
      EXPECT_EQ(e.path().extension(), ".ppm") << e.path();  // no temporary file left
      EXPECT_EQ(glint::test::read_snapshot(e.path()).width, 16);
    }
  }
  EXPECT_EQ(links, 4);
  EXPECT_GE(pictures, 2);
}

}  // namespace
