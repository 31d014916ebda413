// Lists and numbered sequences through the media input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "media/gfile_fixtures.h"
#include "support/temp_dir.h"

namespace media {
namespace {

using test::delivered_indices;
using test::open_simple;

// Each test gets a fresh folder holding these files. The values play returns are the fills, so
// each value shows which file and which frame was delivered.
struct ListFixture : ::testing::Test {
  glint::test::TempDir dir;
  void SetUp() override {
    // shot001..shot004: one frame each, filled with 1..4; a.raw three
    // frames 10, 11, 12; b.raw two frames 20, 21.
    for (uint32_t n = 1; n <= 4; ++n)
      dir.write("shot00" + std::to_string(n) + ".raw", test::raw_file(1, 4, 2, -40, n));
    dir.write("a.raw", test::raw_file(3, 4, 2, -40, 10));
    dir.write("b.raw", test::raw_file(2, 4, 2, -40, 20));
  }
  // Opens with first and last as the list's own frame range, collecting messages. A failed open
  // returns {999}, a value no fixture frame has, so a failure compares unequal to any expected
  // run.
  std::vector<uint32_t> play(const std::string& name, int32_t first = 0, int32_t last = 0) {
    test::messages().clear();
    GFile* g = open_simple(name, 0, 0, 0, 0, 0, first, last, test::collect);
    if (!g) return {999};
    EXPECT_EQ(g->kind, uint32_t(GFILE_KIND_LIST));
    EXPECT_STREQ(g->kind_name, "List");
    std::vector<uint32_t> shown = delivered_indices(g);
    EXPECT_EQ(shown.size(), g->output_frame_count);
    GFileClose(g);
    return shown;
  }
};

TEST_F(ListFixture, SequencesForwardBackwardAndOpenEnded) {
  // Three question marks stand for three digits. With no range, the sequence counts up from
  // shot001 until a number is missing.
  EXPECT_EQ(play(dir.file("shot???.raw")), (std::vector<uint32_t>{1, 2, 3, 4}))
      << "an open-ended sequence stops at the first missing number";
  // After the star, 2-3 picks numbers 2 to 3; the 3-1 on the next line runs backwards.
  EXPECT_EQ(play(dir.file("shot???.raw*2-3")), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(play(dir.file("shot???.raw*3-1")), (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(play(dir.file("shot?.raw")), (std::vector<uint32_t>{999}))
      << "shot1.raw does not exist: a missing first file fails";
  // A first number past 32 bits is taken at the limit: no such file.
  EXPECT_EQ(play(dir.file("shot???.raw*99999999999999999999")), (std::vector<uint32_t>{999}));
}

TEST_F(ListFixture, ListFilesWithRangesRepeatsCommentsAndSequences) {
  dir.write("play.lst",
            "# a comment\n"
            "\n" +
                dir.file("a.raw") + " /S2 /E3\n" + dir.file("b.raw") + " /L2\n" +
                dir.file("shot???.raw*4-4") + "\n");
  // /S2 /E3 keep a.raw's frames 2 to 3, which are 11 and 12, and /L2 plays b.raw twice. The
  // comment and blank lines add nothing. With a list range of 4 to 6, counted from 1 over these
  // seven frames, the next check gets 21, 20, 21.
  EXPECT_EQ(play(dir.file("play.lst")), (std::vector<uint32_t>{11, 12, 20, 21, 20, 21, 4}));
  // The list's own frame range skips whole entries, then into one.
  EXPECT_EQ(play(dir.file("play.lst"), 4, 6), (std::vector<uint32_t>{21, 20, 21}));
  // CRLF line ends and an upper-case extension still read as a list.
  dir.write("PLAY2.LST", dir.file("b.raw") + "\r\n" + dir.file("a.raw") + "\r\n");
  EXPECT_EQ(play(dir.file("PLAY2.LST")), (std::vector<uint32_t>{20, 21, 10, 11, 12}));
}

TEST_F(ListFixture, EmptyBrokenAndSelfNamingLists) {
  dir.write("comments.lst", "# one\n# two\n\n");
  EXPECT_EQ(play(dir.file("comments.lst")), (std::vector<uint32_t>{999}));
  // A list of only comments and blank lines fails with a message that names no file.
  EXPECT_EQ(test::messages().back(), "2:No files in the list file.");

  // One missing entry fails the whole list, even though a.raw opens.
  dir.write("broken.lst", dir.file("a.raw") + "\n" + dir.file("missing.raw") + "\n");
  EXPECT_EQ(play(dir.file("broken.lst")), (std::vector<uint32_t>{999}));
  EXPECT_EQ(test::messages().back(),
            "2:" + dir.file("broken.lst") + ": list entry " + dir.file("missing.raw") +
                ": not found (looked beside the list file and in the current folder)");

  dir.write("self.lst", dir.file("a.raw") + "\n" + dir.file("self.lst") + "\n");
  EXPECT_EQ(play(dir.file("self.lst")), (std::vector<uint32_t>{999}));
  bool nested = false;
  // The nesting message need not be the last one, so every collected message is searched.
  for (const std::string& m : test::messages())
    nested |= m.find("Too many list files inside each other") != std::string::npos;
  EXPECT_TRUE(nested);
}

// Relative entries: beside the list file first, then the current folder;
// a missing one is named.
TEST_F(ListFixture, RelativeEntriesAreFoundBesideTheListFirst) {
  char previous[4096];
  // The old folder is saved because the test moves into the temporary one. Back returns to it on
  // every exit, including an ASSERT that returns early.
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);  // a.raw, b.raw and the shots are here
  struct Back {
    const char* to;
    ~Back() { EXPECT_EQ(chdir(to), 0); }
  } back{previous};
  ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0777), 0);
  dir.write("lists/a.raw", test::raw_file(1, 4, 2, -40, 30));  // hides ./a.raw
  dir.write("lists/shot001.raw", test::raw_file(1, 4, 2, -40, 41));
  dir.write("lists/shot002.raw", test::raw_file(1, 4, 2, -40, 42));
  dir.write("lists/play.lst", "a.raw\nb.raw\nshot???.raw*2-1\n");
  // a.raw comes from lists (30) and b.raw only from the current folder (20, 21). The sequence runs
  // backwards over the copies in lists (42, 41).
  EXPECT_EQ(play(dir.file("lists/play.lst")), (std::vector<uint32_t>{30, 20, 21, 42, 41}));
  EXPECT_EQ(play("lists/play.lst"), (std::vector<uint32_t>{30, 20, 21, 42, 41}))
      << "a list named relative to the current folder";
  dir.write("lists/gone.lst", "a.raw\nnot-there.raw\n");
  EXPECT_EQ(play("lists/gone.lst"), (std::vector<uint32_t>{999}));
  // The message repeats the names as written, so here they are relative.
  EXPECT_EQ(test::messages().back(),
            "2:lists/gone.lst: list entry not-there.raw: not found (looked beside the list file "
            "and in the current folder)");
  dir.write("lists/junk.bin", "not a picture");
  dir.write("lists/junk.lst", "junk.bin\n");
  EXPECT_EQ(play(dir.file("lists/junk.lst")), (std::vector<uint32_t>{999}));
  // A file that is found but unreadable gets its own message, naming the entry by its path beside
  // the list.
  EXPECT_EQ(test::messages().back(), "2:" + dir.file("lists/junk.lst") + ": list entry " +
                                         dir.file("lists/junk.bin") +
                                         ": not a file this tool can read");
}

TEST_F(ListFixture, ResetStartsAgain) {
  GFile* g = open_simple(dir.file("shot???.raw*1-2"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(delivered_indices(g), (std::vector<uint32_t>{1, 2}));
  GFileReset(g);
  // After GFileReset the same two frames come again from the start.
  EXPECT_EQ(delivered_indices(g), (std::vector<uint32_t>{1, 2}));
  GFileClose(g);
}

}  // namespace
}  // namespace media
