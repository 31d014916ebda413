// Reads a program file's headers and resource tree with pread, checking
// every offset and size against the file, the section that holds it and
// the resource directory; only the few structures on the way to string
// block 1 are read, however large the program is.
#include "media/input/program_resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "util/bytes.h"

namespace media {

namespace {

constexpr uint32_t kResourceDirectory = 2;  // index in the data directories
constexpr uint32_t kStringTable = 6;        // resource type
constexpr uint32_t kBlockOne = 1;           // string IDs 16 to 31
constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr uint32_t kNamed = 0x80000000u;

// A directory with more entries than this is not one we walk.
constexpr uint32_t kMaxEntries = 4096;
// Sixteen strings of at most 65535 characters each, with their lengths.
constexpr uint64_t kMaxBlockBytes = 16 * (2 + 2 * 65535ull);

struct Section {
  uint32_t rva = 0, raw_size = 0, raw_offset = 0;
};

struct Program {
  int fd = -1;
  uint64_t size = 0;
  std::vector<Section> sections;
  uint32_t resource_rva = 0, resource_size = 0;

  ~Program() {
    if (fd >= 0) ::close(fd);
  }

  // Reads `bytes` at `offset`; false when any of it lies outside the file.
  bool read(uint64_t offset, void* out, uint64_t bytes) const {
    if (offset > size || bytes > size - offset) return false;
    auto* dst = static_cast<uint8_t*>(out);
    while (bytes) {
      const ssize_t got = ::pread(fd, dst, size_t(bytes), off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      dst += got;
      offset += uint64_t(got);
      bytes -= uint64_t(got);
    }
    return true;
  }

  // The file offset of `bytes` bytes at `rva`, when they lie inside one
  // section's data in the file.
  std::optional<uint64_t> map(uint32_t rva, uint64_t bytes) const {
    for (const Section& s : sections) {
      if (rva < s.rva) continue;
      const uint64_t into = uint64_t(rva) - s.rva;
      if (into > s.raw_size || bytes > s.raw_size - into) continue;
      const uint64_t at = uint64_t(s.raw_offset) + into;
      if (at > size || bytes > size - at) return std::nullopt;
      return at;
    }
    return std::nullopt;
  }

  // Reads resource bytes at `offset` from the resource root; they must lie
  // inside the resource directory as well as in a section of the file.
  bool read_resource(uint32_t offset, void* out, uint64_t bytes) const {
    if (offset > resource_size || bytes > resource_size - offset) return false;
    const auto at = map(uint32_t(uint64_t(resource_rva) + offset), bytes);
    return at && read(*at, out, bytes);
  }
};

ProgramResult read_headers(Program& p) {
  uint8_t dos[64];
  if (!p.read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
    return ProgramResult::not_program;
  const uint64_t pe = util::le32(&dos[0x3C]);
  uint8_t head[24];  // signature and file header
  if (!p.read(pe, head, sizeof head) || head[0] != 'P' || head[1] != 'E' || head[2] || head[3])
    return ProgramResult::not_program;
  const uint16_t section_count = util::le16(&head[4 + 2]);
  const uint16_t optional_size = util::le16(&head[4 + 16]);

  const uint64_t optional_at = pe + sizeof head;
  std::vector<uint8_t> optional(optional_size);
  if (!p.read(optional_at, optional.data(), optional.size())) return ProgramResult::damaged;
  if (optional.size() < 2) return ProgramResult::not_program;
  // PE32 and PE32+ differ in where the data directories begin.
  const uint16_t magic = util::le16(&optional[0]);
  size_t count_at;
  if (magic == 0x10B)
    count_at = 92;
  else if (magic == 0x20B)
    count_at = 108;
  else
    return ProgramResult::not_program;
  const size_t entry_at = count_at + 4 + kResourceDirectory * 8;
  if (optional.size() < count_at + 4 || util::le32(&optional[count_at]) <= kResourceDirectory ||
      optional.size() < entry_at + 8)
    return ProgramResult::no_block;  // the program declares no resources
  p.resource_rva = util::le32(&optional[entry_at]);
  p.resource_size = util::le32(&optional[entry_at + 4]);
  if (p.resource_rva == 0 || p.resource_size == 0) return ProgramResult::no_block;

  std::vector<uint8_t> table(size_t(section_count) * 40);
  if (!p.read(optional_at + optional_size, table.data(), table.size()))
    return ProgramResult::damaged;
  p.sections.resize(section_count);
  for (size_t i = 0; i < section_count; ++i) {
    const uint8_t* s = &table[i * 40];
    p.sections[i] = {util::le32(s + 12), util::le32(s + 16), util::le32(s + 20)};
  }
  return ProgramResult::found;
}

// One level of the resource tree: finds the entry whose ID is `id` (or the
// first entry when `id` is empty) and returns its 32-bit target.
ProgramResult find_entry(const Program& p, uint32_t directory, std::optional<uint32_t> id,
                         uint32_t& target) {
  uint8_t head[16];
  if (!p.read_resource(directory, head, sizeof head)) return ProgramResult::damaged;
  const uint32_t named = util::le16(&head[12]), ids = util::le16(&head[14]);
  if (named + ids > kMaxEntries) return ProgramResult::damaged;
  std::vector<uint8_t> entries(size_t(named + ids) * 8);
  if (!p.read_resource(directory + sizeof head, entries.data(), entries.size()))
    return ProgramResult::damaged;
  for (size_t i = 0; i < named + ids; ++i) {
    const uint32_t name = util::le32(&entries[i * 8]);
    if (id && ((name & kNamed) || name != *id)) continue;
    target = util::le32(&entries[i * 8 + 4]);
    return ProgramResult::found;
  }
  return ProgramResult::no_block;
}

// Follows type, name and language down to the data entry of string block 1
// (three levels, never deeper) and returns its RVA and size.
ProgramResult find_block(const Program& p, uint32_t& rva, uint32_t& bytes) {
  uint32_t target = 0;
  const std::optional<uint32_t> path[3] = {kStringTable, kBlockOne, std::nullopt};
  for (int level = 0; level < 3; ++level) {
    // Every level above the data entry must name a subdirectory.
    if (level > 0 && !(target & kSubdirectory)) return ProgramResult::damaged;
    const ProgramResult r = find_entry(p, target & ~kSubdirectory, path[level], target);
    if (r != ProgramResult::found) return r;
  }
  if (target & kSubdirectory) return ProgramResult::damaged;
  uint8_t entry[16];
  if (!p.read_resource(target, entry, sizeof entry)) return ProgramResult::damaged;
  rva = util::le32(&entry[0]);
  bytes = util::le32(&entry[4]);
  return ProgramResult::found;
}

// Searches the block's strings, each on its own, for ':' followed directly
// by decimal digits. Length words are never read as characters.
ProgramResult search_block(const std::vector<uint8_t>& block, uint64_t file_size,
                           uint64_t& offset) {
  size_t at = 0;
  for (int string = 0; string < 16; ++string) {
    if (block.size() - at < 2) return ProgramResult::damaged;
    const size_t chars = util::le16(&block[at]);
    at += 2;
    if ((block.size() - at) / 2 < chars) return ProgramResult::damaged;
    auto ch = [&](size_t i) { return util::le16(&block[at + 2 * i]); };
    auto digit = [](uint16_t c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i + 1 < chars; ++i) {
      if (ch(i) != ':' || !digit(ch(i + 1))) continue;
      uint64_t value = 0;
      for (size_t k = i + 1; k < chars && digit(ch(k)); ++k) {
        value = value * 10 + (ch(k) - '0');
        if (value >= file_size) return ProgramResult::damaged;  // also stops overflow
      }
      offset = value;
      return ProgramResult::found;
    }
    at += 2 * chars;
  }
  return ProgramResult::no_offset;
}

}  // namespace

ProgramResult find_animation_offset(const std::string& path, uint64_t& offset) {
  Program p;
  p.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (p.fd < 0) return ProgramResult::cannot_read;
  struct stat st {};
  if (fstat(p.fd, &st) != 0 || !S_ISREG(st.st_mode)) return ProgramResult::cannot_read;
  p.size = uint64_t(st.st_size);

  ProgramResult r = read_headers(p);
  if (r != ProgramResult::found) return r;
  uint32_t rva = 0, bytes = 0;
  r = find_block(p, rva, bytes);
  if (r != ProgramResult::found) return r;
  if (bytes > kMaxBlockBytes) return ProgramResult::damaged;
  const auto at = p.map(rva, bytes);
  if (!at) return ProgramResult::damaged;
  std::vector<uint8_t> block(bytes);
  if (!p.read(*at, block.data(), bytes)) return ProgramResult::damaged;
  return search_block(block, p.size, offset);
}

}  // namespace media
