// The pieces under the file commands that scripts cannot reach one by one:
// wildcard matching, target names, the mount table, byte counts and the
// FILELIST line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "player/engine/command_table.h"
#include "player/system/commands_system.h"
#include "player/files/file_drives.h"
#include "player/files/file_sandbox.h"
#include "player/files/file_slots.h"
#include "player/files/file_wildcards.h"
#include "player/engine/player.h"
#include "player/engine/startup.h"
#include "player/engine/variable_access.h"
#include "support/temp_dir.h"

namespace glint::player {
namespace {

TEST(Wildcards, MatchLikeTheWindowsDirectorySearch) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "readme", true},    {"*.*", "a.b.c", true},   {"*.*", ".hidden", true},
      {"*", "a.txt", true},       {"*.txt", "A.TXT", true}, {"*.txt", "a.txt.bak", false},
      {"*.txt", "a.b.txt", true}, {"*.txt", "txt", false},  {"*.", "readme", true},
      {"*.", "a.txt", false},     {"name.*", "name", true}, {"name.*", "name.x", true},
      {"name.*", "names", false}, {"?.txt", "a.txt", true}, {"?.txt", "ab.txt", false},
      {"a?.txt", "a.txt", true},  {"a??", "a", true},       {"a?c", "abc", true},
      {"a?c", "ac", false},       {"*b*", "abc", true},     {"*b*", "acd", false},
      {"abc", "ABC", true},       {"abc", "abcd", false},   {"*.t*", "x.tx", true},
      {"data", "Data", true},     {"*.txt", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Wildcards, ManyStarsStayFast) {
  // A hundred stars before "x": the false case must give up without trying every way to split 255
  // bytes among the stars.
  const std::string pattern = std::string(100, '*') + "x";
  EXPECT_FALSE(wildcard_match(pattern, std::string(255, 'a')));
  EXPECT_TRUE(wildcard_match(pattern, std::string(254, 'a') + "x"));
}

TEST(Wildcards, TargetNamesTakeTheSourcesCharacters) {
  const struct {
    const char* source;
    const char* pattern;
    const char* target;
  } cases[] = {
      {"C:\\d\\a.txt", "C:\\e\\b.*", "C:\\e\\b.txt"},
      {"C:\\d\\x.tmp", "C:\\d\\*.bak", "C:\\d\\x.bak"},
      {"C:\\d\\abc.txt", "C:\\d\\?x?.??t", "C:\\d\\axc.txt"},
      {"C:\\d\\a.txt", "C:\\d\\*_old.*", "C:\\d\\a_old.txt"},
      {"C:\\d\\readme.", "C:\\d\\*.*", "C:\\d\\readme."},
      {"C:\\d\\readme", "C:\\d\\*.bak", "C:\\d\\readme.bak"},
      {"C:\\d\\a.txt", "C:\\d\\b", "C:\\d\\b"},
      {"C:\\d\\a", "C:\\d\\???.x", "C:\\d\\a.x"},
      {"C:\\d\\f.t", "C:\\d\\*.tx*", "C:\\d\\f.tx"},
  };
  for (const auto& c : cases) EXPECT_EQ(target_name(c.source, c.pattern), c.target) << c.source;
}

TEST(Wildcards, TrailingDotsAreDroppedFromNamesOnly) {
  // Dots are cut only from the end of the last name: "a.txt.." becomes "a.txt". A name of only
  // dots, and a path ending in a backslash, stay as they are.
  EXPECT_EQ(without_trailing_dots("C:\\d\\readme."), "C:\\d\\readme");
  EXPECT_EQ(without_trailing_dots("C:\\d\\a.txt.."), "C:\\d\\a.txt");
  EXPECT_EQ(without_trailing_dots("C:\\d\\.."), "C:\\d\\..");
  EXPECT_EQ(without_trailing_dots("..."), "...");
  EXPECT_EQ(without_trailing_dots("C:\\d\\"), "C:\\d\\");
}

constexpr const char* kMountTable =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
    "30 22 0:25 / /tmp rw shared:5 - tmpfs tmpfs rw\n"
    "40 22 11:0 / /media/My\\040Disc ro - iso9660 /dev/sr0 ro\n"
    "41 22 0:50 / /net/share rw - nfs4 server:/export rw\n"
    "42 22 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
    "43 22 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
    "garbage line\n"
    "44 22 x:1 / /bad rw - ext4 /dev/x rw\n"
    "45 22 8:1 / /short rw -\n";

// The removable check answers true only for device 8:17, the one /media/stick uses.
bool only_sdb_removable(unsigned major, unsigned minor) { return major == 8 && minor == 17; }

TEST(Drives, KindsComeFromTheMountTable) {
  const std::vector<MountEntry> mounts = parse_mount_table(kMountTable);
  // Nine lines less the three malformed ones leave six. Both copies of the repeated mount are
  // kept.
  ASSERT_EQ(mounts.size(), 6u);  // the malformed lines are skipped
  EXPECT_EQ(mounts[2].mount_point, "/media/My Disc");
  const struct {
    const char* path;
    DriveKind kind;
  } cases[] = {
      {"/home/me/show.gs", DriveKind::kFixed},           {"/tmp/x", DriveKind::kFixed},
      {"/media/My Disc/intro.gnt", DriveKind::kOptical}, {"/net/share", DriveKind::kRemote},
      {"/media/stick/a.txt", DriveKind::kRemovable},     {"/media/sticky", DriveKind::kFixed},
  };
  // The kind follows the file-system type: iso9660 is optical, nfs4 is remote, vfat on 8:17 is
  // removable through the callback, and the rest are fixed. "/media/sticky" is held by "/", not
  // "/media/stick", so a mount point must match whole path parts.
  for (const auto& c : cases) {
    const MountEntry* mount = mount_holding(mounts, c.path);
    ASSERT_NE(mount, nullptr) << c.path;
    EXPECT_EQ(kind_of_mount(*mount, only_sdb_removable), c.kind) << c.path;
  }
  // An empty table holds no path and gives null.
  EXPECT_EQ(mount_holding({}, "/x"), nullptr);
}

TEST(Drives, ByteCountsAreFormedIn64BitsAndClamped) {
  // 4,096-byte blocks: 1,000,000 of them are 4 GB, past the 32 bits the
  // product was once formed in.
  EXPECT_EQ(saturating_product(1000000, 4096), 4096000000u);
  // 4,096,000,000 is past 2,147,483,647, so it clamps to that maximum. Values within range pass
  // through unchanged.
  EXPECT_EQ(clamp_to_number(saturating_product(1000000, 4096)), 2147483647);
  EXPECT_EQ(clamp_to_number(2147483646), 2147483646);
  EXPECT_EQ(clamp_to_number(0), 0);
  // A product past 64 bits sticks at UINT64_MAX, and zero times anything stays 0.
  EXPECT_EQ(saturating_product(UINT64_MAX / 2, 3), UINT64_MAX);
  EXPECT_EQ(saturating_product(0, UINT64_MAX), 0u);
}

TEST(FileList, NamesTheOpenFiles) {
  Player player;
  init_player(player);
  // After init_player, slot 3 is listed as number 5003 with no file. That number names no open
  // slot.
  EXPECT_EQ(file_list_line(player, 3), "Number: 5003  File: (null)");
  EXPECT_FALSE(slot_of_number(player, "5003"));
}

TEST(FileFence, ConfinesChangesToOneDirectory) {
  glint::test::TempDir dir;
  // Before confine_file_changes any path may be changed. Afterwards only paths strictly inside
  // dir.path() may be.
  EXPECT_TRUE(file_change_allowed("/anywhere/at/all"));
  confine_file_changes(dir.path());
  const struct {
    std::string path;
    bool allowed;
  } cases[] = {
      {dir.file("a.txt"), true},
      {dir.file("new/deeper/b.txt"), true},
      {dir.path(), false},  // the directory itself is never removed
      {dir.file("../escape.txt"), false},
      {dir.file("sub/../../escape.txt"), false},
      {dir.path() + "x/a.txt", false},  // a sibling that shares the prefix
      {std::string("/etc/passwd\0/../../", 19) + dir.path().substr(1) + "/a", false},
      {"/etc/passwd", false},
  };
  // The 19-byte string keeps the NUL after /etc/passwd. Followed by the directory's path, it still
  // walks back by text into the directory, yet it must be refused.
  for (const auto& c : cases) EXPECT_EQ(file_change_allowed(c.path), c.allowed) << c.path;
  // An empty name lifts the fence again, since it is not held in any Player and would otherwise
  // bind later tests.
  confine_file_changes("");
  EXPECT_TRUE(file_change_allowed("/anywhere/at/all"));
}

// Commands run one by one on a player, in process.
struct CommandRun {
  Player player;
  CommandRun() {
    init_player(player);
    // start_player follows init_player, as for a script run, so the file commands find a started
    // player.
    start_player(player);
  }
  // Closes every file and job the commands opened, so none outlives the test.
  ~CommandRun() { close_all_files(player); }
  void command(const char* name, const std::string& parameters) {
    player.parameters = parameters;
    player.line_buffer = std::string(name) + " " + parameters;
    ++player.steps;
    // The loader's state for "NAME parameters" is set by hand, and the handler is called straight
    // from the table. The name must be in the table, since find_command's result is dereferenced
    // unchecked.
    command_table().handlers[*find_command(name)](player);
  }
};

// The print job lives in a slot; FILECLOSE of that slot ends the job, so a
// file that takes the slot next (perhaps even the freed record's address)
// receives no printed text.
TEST(FileList, ClosingThePrintJobsSlotEndsTheJob) {
  glint::test::TempDir dir;
  CommandRun run;
  // PRINTBEGIN puts the job in slot 0, which is file number 5000.
  run.command("PRINTBEGIN", "\"" + dir.file("job.txt") + "\"");
  ASSERT_TRUE(print_job_open(run.player));
  // FILECLOSE takes the file number from a variable, so P holds the job's number.
  set_variable(run.player, "P", "5000");
  run.command("FILECLOSE", "P");
  EXPECT_FALSE(print_job_open(run.player));
  run.command("FILECREATE", "W \"" + dir.file("w.txt") + "\"");
  // The new file is given the freed number 5000.
  EXPECT_EQ(get_variable(run.player, "W"), "5000");
  // With the job ended, a write to it is refused, so w.txt stays empty, as checked after its
  // close.
  EXPECT_FALSE(print_job_write(run.player, "printed"));
  run.command("FILECLOSE", "W");
  EXPECT_EQ(dir.read("w.txt"), "");
}

}  // namespace
}  // namespace glint::player
