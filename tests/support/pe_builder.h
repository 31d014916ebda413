// Builds a minimal program file for the resource reader's tests and fuzz
// seeds: DOS header, PE header (PE32 or PE32+), one resource section with
// a type -> name -> language tree holding a string-table block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media::test {

struct PeFile {
  bool pe32plus = false;
  uint32_t string_type = 6;             // resource type of the string table
  uint32_t block = 1;                   // its one block
  std::vector<std::u16string> strings;  // up to 16; the rest are empty
  size_t padding = 0;                   // zero bytes appended to the file

  // Where the fields that tests damage ended up.
  struct Layout {
    size_t section_entry = 0;  // the section header
    size_t root = 0;           // the resource root in the file
    size_t type_entry = 0, block_entry = 0, language_entry = 0;
    size_t data_entry = 0, block_data = 0;
  };

  static constexpr uint32_t kSectionRva = 0x1000;
  static constexpr size_t kPe = 0x80, kRaw = 0x200;

  std::string bytes(Layout* where = nullptr) const {
    Layout l;
    // The resource section: three directories of one entry, a data entry
    // and the block. Offsets inside are relative to the section's start.
    std::string rsrc;
    auto le16 = [](std::string& s, uint32_t v) {
      s += char(v & 0xFF);
      s += char((v >> 8) & 0xFF);
    };
    auto le32 = [&](std::string& s, uint32_t v) {
      le16(s, v & 0xFFFF);
      le16(s, v >> 16);
    };
    auto directory = [&](uint32_t id, uint32_t target, size_t& entry_at) {
      rsrc.append(12, '\0');
      le16(rsrc, 0);  // named entries
      le16(rsrc, 1);  // ID entries
      entry_at = kRaw + rsrc.size();
      le32(rsrc, id);
      le32(rsrc, target);
    };
    directory(string_type, 0x80000000u | 24, l.type_entry);
    directory(block, 0x80000000u | 48, l.block_entry);
    directory(0x409, 72, l.language_entry);
    std::string data;
    for (size_t i = 0; i < 16; ++i) {
      const std::u16string s = i < strings.size() ? strings[i] : u"";
      le16(data, uint32_t(s.size()));
      for (char16_t c : s) le16(data, c);
    }
    l.data_entry = kRaw + rsrc.size();
    le32(rsrc, kSectionRva + 88);
    le32(rsrc, uint32_t(data.size()));
    le32(rsrc, 0);
    le32(rsrc, 0);
    l.block_data = kRaw + rsrc.size();
    rsrc += data;
    l.root = kRaw;

    std::string f(kRaw, '\0');
    f[0] = 'M', f[1] = 'Z';
    f[0x3C] = char(kPe);
    size_t at = kPe;
    f.replace(at, 4, std::string("PE\0\0", 4));
    at += 4;
    std::string coff;
    le16(coff, pe32plus ? 0x8664 : 0x14C);
    le16(coff, 1);  // sections
    le32(coff, 0), le32(coff, 0), le32(coff, 0);
    const uint32_t optional_size = pe32plus ? 240 : 224;
    le16(coff, optional_size);
    le16(coff, 0x102);
    f.replace(at, coff.size(), coff);
    at += coff.size();
    std::string opt(optional_size, '\0');
    opt[0] = 0x0B, opt[1] = pe32plus ? 0x02 : 0x01;
    const size_t count_at = pe32plus ? 108 : 92;
    opt[count_at] = 16;
    const size_t resource_at = count_at + 4 + 2 * 8;
    std::string dir;
    le32(dir, kSectionRva);
    le32(dir, uint32_t(rsrc.size()));
    opt.replace(resource_at, 8, dir);
    f.replace(at, opt.size(), opt);
    at += opt.size();
    std::string section(".rsrc\0\0\0", 8);
    le32(section, uint32_t(rsrc.size()));
    le32(section, kSectionRva);
    le32(section, uint32_t(rsrc.size()));
    le32(section, kRaw);
    section.append(16, '\0');
    l.section_entry = at;
    f.replace(at, section.size(), section);
    f += rsrc;
    f.append(padding, '\0');
    if (where) *where = l;
    return f;
  }
};

inline void poke32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace media::test
