/*
 * Tests find_animation_offset, which reads a PE program and returns a ProgramResult plus an offset
 * taken from the strings of resource string block 1. Each test builds a program with the PeFile
 * builder and changes either its fields or its finished bytes, using the positions that
 * PeFile::Layout reports. It then writes the result to a temporary directory through find_in and
 * checks the outcome. The cases cover where the offset text may sit, which missing parts give
 * no_block or no_offset, which broken headers give not_program or damaged, and every truncation of
 * the file.
 */
#include "media/input/program_resources.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pe_builder.h"
#include "support/temp_dir.h"

namespace media {
namespace {

using test::PeFile;
using test::poke32;

// Holds the result together with the offset that find_animation_offset writes through its
// reference argument; the offset starts at 0 before the call.
struct Found {
  ProgramResult result;
  uint64_t offset = 0;
};

// Always writes to the name player.exe, so repeated calls on one dir, as in
// SurvivesEveryTruncation, read whatever the last write left there.
Found find_in(const glint::test::TempDir& dir, const std::string& bytes) {
  dir.write("player.exe", bytes);
  // cannot_read only fills the aggregate; the next line replaces it with the call's own result.
  Found f{ProgramResult::cannot_read};
  f.result = find_animation_offset(dir.file("player.exe"), f.offset);
  return f;
}

// Makes a fresh temporary directory for each call, for tests that look at one file at a time.
Found find(const std::string& bytes) {
  glint::test::TempDir dir;
  return find_in(dir, bytes);
}

// Builds the default program, with one block-1 string whose digits after ':' give 123456.
PeFile player(std::u16string text = u"Player:123456") {
  PeFile pe;
  pe.strings = {text};
  pe.padding = 130000;  // the offset must lie inside the file
  return pe;
}

TEST(ProgramResources, FindsTheOffsetInStringBlockOne) {
  struct Case {
    const char* name;
    bool pe32plus;
    std::vector<std::u16string> strings;
    uint64_t offset;
  };
  const Case cases[] = {
      {"PE32", false, {u"Player:123456"}, 123456},
      {"PE32+", true, {u"Player:123456"}, 123456},
      {"a later string", false, {u"", u"", u"no colon", u"", u"x:7"}, 7},
      {"':' not followed by a digit first", false, {u"C:\\films:", u"at :42 and :43"}, 42},
      {"digits run to the string's end", false, {u":98765", u"1"}, 98765},
      {"wide characters around it", false, {u"\u00e9\u4e2d:12\u0661"}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // player() supplies the padding that keeps the offset inside the file; the case then replaces
    // the strings and the header kind.
    PeFile pe = player();
    pe.pe32plus = c.pe32plus;
    pe.strings = c.strings;
    const Found f = find(pe.bytes());
    ASSERT_EQ(f.result, ProgramResult::found);
    EXPECT_EQ(f.offset, c.offset);
  }
}

// no_block means there is no ID-6 type or no block 1 under it, and a type entry with its high bit
// set is a name, not ID 6. no_offset means no ':' is followed by a digit. damaged means an offset
// that is too large for the file or that overflows 64 bits.
TEST(ProgramResources, ReportsWhatIsMissing) {
  struct Case {
    const char* name;
    void (*change)(PeFile&);
    ProgramResult result;
  };
  const Case cases[] = {
      {"no string table", [](PeFile& p) { p.string_type = 3; }, ProgramResult::no_block},
      {"string table without block 1", [](PeFile& p) { p.block = 2; }, ProgramResult::no_block},
      {"named type, not ID 6", [](PeFile& p) { p.string_type = 0x80000006u; },
       ProgramResult::no_block},
      {"no ':' digits",
       [](PeFile& p) {
         p.strings = {u"Player 123", u"a:b", u"9:"};
       },
       ProgramResult::no_offset},
      // A 58-character string has the length word ':'; it must not read as
      // a ':' before the string's first digit.
      {"length word 58", [](PeFile& p) { p.strings = {std::u16string(58, u'1')}; },
       ProgramResult::no_offset},
      {"offset past the end of the file", [](PeFile& p) { p.strings = {u":999999999"}; },
       ProgramResult::damaged},
      {"offset beyond 64 bits", [](PeFile& p) { p.strings = {u":99999999999999999999999"}; },
       ProgramResult::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeFile pe = player();
    c.change(pe);
    EXPECT_EQ(find(pe.bytes()).result, c.result);
  }
}

// Each case breaks one field of an otherwise valid file whose string holds no offset, at positions
// from Layout. Headers that do not make it a program give not_program; broken resource structure
// or bounds give damaged; no case may give found.
TEST(ProgramResources, RefusesDamagedFiles) {
  struct Case {
    const char* name;
    void (*damage)(std::string& bytes, const PeFile::Layout& at);
    ProgramResult result;
  };
  const Case cases[] = {
      {"no MZ", [](std::string& b, const PeFile::Layout&) { b[0] = 'X'; },
       ProgramResult::not_program},
      {"no PE signature", [](std::string& b, const PeFile::Layout&) { b[PeFile::kPe + 1] = 'X'; },
       ProgramResult::not_program},
      {"PE header past the end",
       [](std::string& b, const PeFile::Layout&) { poke32(b, 0x3C, 0xFFFFFFF0u); },
       ProgramResult::not_program},
      {"unknown optional header",
       [](std::string& b, const PeFile::Layout&) { b[PeFile::kPe + 24] = 0x07; },
       ProgramResult::not_program},
      {"section data past the end",
       [](std::string& b, const PeFile::Layout& at) {
         // By the PE section header layout, +20 is PointerToRawData; moving it near 2^31 puts the
         // section's data beyond the file.
         poke32(b, at.section_entry + 20, 0x7FFFFFF0u);
       },
       ProgramResult::damaged},
      {"type entry outside the resources",
       [](std::string& b, const PeFile::Layout& at) { poke32(b, at.type_entry + 4, 0x80100000u); },
       ProgramResult::damaged},
      {"type entry names data, not a directory",
       [](std::string& b, const PeFile::Layout& at) { poke32(b, at.type_entry + 4, 24); },
       ProgramResult::damaged},
      {"a loop back to the root",
       [](std::string& b, const PeFile::Layout& at) { poke32(b, at.block_entry + 4, 0x80000000u); },
       ProgramResult::damaged},
      {"a language that is a directory",
       [](std::string& b, const PeFile::Layout& at) {
         // In a PE resource entry the high bit marks a subdirectory; at the language level only a
         // data entry is accepted.
         poke32(b, at.language_entry + 4, 0x80000000u);
       },
       ProgramResult::damaged},
      {"huge entry count",
       [](std::string& b, const PeFile::Layout& at) {
         // Bytes 14-15 of a resource directory count its ID entries; 0xFFFF entries cannot fit in
         // the resources.
         b[at.root + 14] = char(0xFF), b[at.root + 15] = char(0xFF);
       },
       ProgramResult::damaged},
      {"block RVA outside every section",
       [](std::string& b, const PeFile::Layout& at) { poke32(b, at.data_entry, 0x9000); },
       ProgramResult::damaged},
      {"block size past the section",
       [](std::string& b, const PeFile::Layout& at) { poke32(b, at.data_entry + 4, 0x10000); },
       ProgramResult::damaged},
      {"block size huge",
       [](std::string& b, const PeFile::Layout& at) { poke32(b, at.data_entry + 4, 0xFFFFFFF0u); },
       ProgramResult::damaged},
      {"string length past the block",
       [](std::string& b, const PeFile::Layout& at) { b[at.block_data] = 100; },
       ProgramResult::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeFile::Layout at;
    std::string bytes = player(u"no offset here").bytes(&at);
    c.damage(bytes, at);
    EXPECT_EQ(find(bytes).result, c.result);
  }
  // A path that cannot be opened gives cannot_read rather than a parse result.
  uint64_t offset = 0;
  EXPECT_EQ(find_animation_offset("/nonexistent/player.exe", offset), ProgramResult::cannot_read);
}

// Every prefix shorter than the end of the string block must fail without crashing or giving
// found. The cut of 0 is the empty file.
TEST(ProgramResources, SurvivesEveryTruncation) {
  PeFile pe = player(u":300");
  const std::string bytes = pe.bytes();
  // Cuts stop where the padding begins. A cut inside the padding still holds the whole block and,
  // once past byte 300, a valid offset, so found would be correct there.
  const size_t end_of_block = bytes.size() - pe.padding;
  glint::test::TempDir dir;
  for (size_t cut = 0; cut < end_of_block; ++cut) {
    const Found f = find_in(dir, bytes.substr(0, cut));
    EXPECT_NE(f.result, ProgramResult::found) << cut;
  }
  const Found whole = find(bytes);
  EXPECT_EQ(whole.result, ProgramResult::found);
  EXPECT_EQ(whole.offset, 300u);
}

}  // namespace
}  // namespace media
