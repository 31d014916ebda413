/*
 * Answers drive questions for a host path from the Linux mount table in /proc/self/mountinfo and
 * from sysfs. drive_kind and drive_space first reduce the path to its deepest existing part in
 * canonical form. drive_kind then parses the whole table, picks the deepest mount holding that
 * part, and classifies it by file system name or, for a block device, by its sysfs removable flag.
 * drive_space asks statvfs and multiplies block counts without overflowing. Nothing is cached:
 * every call reads the table again.
 */
#include "player/files/file_drives.h"

#include <sys/statvfs.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace glint::player {
namespace {

namespace fs = std::filesystem;

// Names are compared exactly as mountinfo writes them, so a file system type not listed here
// counts as fixed.
constexpr std::array<std::string_view, 2> kOpticalSystems = {"iso9660", "udf"};
constexpr std::array<std::string_view, 16> kNetworkSystems = {
    "nfs",  "nfs4", "cifs",   "smb3", "smbfs",     "ncpfs",      "afs",         "9p",
    "ceph", "coda", "lustre", "gfs2", "glusterfs", "fuse.sshfs", "fuse.rclone", "davfs"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// Mount points are written with octal escapes for blanks and backslashes.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits is decoded; any other backslash is copied as
    // it is. Example: "\040" gives (0<<6)|(4<<3)|0 = 32, a blank.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
        out += static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) |
                                 (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    // Runs of blanks are skipped, so no empty field is ever produced.
    const std::size_t end = std::min(line.find(' ', pos), line.size());
    if (end > pos) fields.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

bool parse_device(std::string_view text, unsigned& major, unsigned& minor) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string a(text.substr(0, colon));
  const std::string b(text.substr(colon + 1));
  // At most nine digits each, so stoul cannot throw and the value fits an unsigned (999,999,999 is
  // below 2^32).
  if (a.empty() || b.empty() || a.find_first_not_of("0123456789") != std::string::npos ||
      b.find_first_not_of("0123456789") != std::string::npos || a.size() > 9 || b.size() > 9)
    return false;
  major = static_cast<unsigned>(std::stoul(a));
  minor = static_cast<unsigned>(std::stoul(b));
  return true;
}

bool sysfs_flag(const std::string& path) {
  std::ifstream in(path);
  char c = 0;
  // A flag file that is missing, empty or does not begin with '1' counts as not removable.
  return in.get(c) && c == '1';
}

// A partition's flag is its disk's: /sys/dev/block/M:m/removable exists for
// disks, the partition's directory sits inside the disk's.
bool block_device_removable(unsigned major, unsigned minor) {
  const std::string device =
      "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  std::error_code error;
  // canonical follows the /sys/dev/block link into the device tree, where a partition's directory
  // lies inside its disk's.
  const fs::path real = fs::canonical(device, error);
  if (error) return false;
  if (fs::exists(real / "removable", error)) return sysfs_flag((real / "removable").string());
  return sysfs_flag((real.parent_path() / "removable").string());
}

// The deepest part of the path that exists, canonical.
std::string existing_part(const std::string& host_path) {
  std::error_code error;
  fs::path path = fs::absolute(host_path, error);
  if (error) return {};
  // Example: for /media/usb/new/file.txt where only /media/usb exists, the loop climbs to
  // /media/usb. The root's parent is itself, so a missing root yields empty.
  while (!path.empty() && !fs::exists(path, error)) {
    if (path == path.parent_path()) return {};
    path = path.parent_path();
  }
  const fs::path canonical = fs::canonical(path, error);
  return error ? std::string() : canonical.string();
}

}  // namespace

std::vector<MountEntry> parse_mount_table(std::string_view text) {
  std::vector<MountEntry> mounts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::vector<std::string_view> fields = fields_of(text.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source options
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    // The optional fields vary in number, so the "-" separator is searched for from field 6 on.
    // Lines with fewer than 7 fields, or nothing after the separator, are skipped.
    if (fields.size() < 7 || separator + 1 >= fields.size()) continue;
    MountEntry entry;
    if (!parse_device(fields[2], entry.major, entry.minor)) continue;
    entry.mount_point = unescape(fields[4]);
    entry.file_system = std::string(fields[separator + 1]);
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

const MountEntry* mount_holding(const std::vector<MountEntry>& mounts, std::string_view path) {
  const MountEntry* best = nullptr;
  for (const MountEntry& mount : mounts) {
    const std::string_view point = mount.mount_point;
    // The '/' check keeps /mnt/data from holding /mnt/database.
    const bool holds = point == "/" || path == point ||
                       (path.size() > point.size() && path.substr(0, point.size()) == point &&
                        path[point.size()] == '/');
    // Because of >=, a later entry with the same mount point replaces an earlier one.
    if (holds && (!best || point.size() >= best->mount_point.size())) best = &mount;
  }
  return best;
}

DriveKind kind_of_mount(const MountEntry& mount, bool (*removable)(unsigned, unsigned)) {
  if (is_one_of(kOpticalSystems, mount.file_system)) return DriveKind::kOptical;
  if (is_one_of(kNetworkSystems, mount.file_system)) return DriveKind::kRemote;
  // Device number 0 holds the virtual file systems (tmpfs, proc, overlay).
  if (mount.major != 0 && removable && removable(mount.major, mount.minor))
    return DriveKind::kRemovable;
  return DriveKind::kFixed;
}

DriveKind drive_kind(const std::string& host_path) {
  const std::string path = existing_part(host_path);
  // A path with no existing part, not even the root, counts as fixed.
  if (path.empty()) return DriveKind::kFixed;
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<MountEntry> mounts = parse_mount_table(table);
  const MountEntry* mount = mount_holding(mounts, path);
  return mount ? kind_of_mount(*mount, block_device_removable) : DriveKind::kFixed;
}

std::optional<DriveSpace> drive_space(const std::string& host_path) {
  const std::string path = existing_part(host_path);
  struct statvfs info {};
  if (path.empty() || statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // f_frsize is the unit of the block counts; f_bsize stands in when it is 0. Available uses
  // f_bavail, the blocks left to unprivileged users.
  const uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  return DriveSpace{saturating_product(info.f_blocks, unit),
                    saturating_product(info.f_bavail, unit)};
}

uint64_t saturating_product(uint64_t a, uint64_t b) {
  // Example: with a = 2^32 and b = 2^33, b exceeds max/a (about 2^32), so the largest value is
  // returned instead of a wrapped product.
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
    return std::numeric_limits<uint64_t>::max();
  return a * b;
}

int32_t clamp_to_number(uint64_t bytes) {
  constexpr uint64_t kLargest = 2147483647;
  // Counts of 2,147,483,647 or more become exactly that value, so the result is never negative.
  return static_cast<int32_t>(bytes < kLargest ? bytes : kLargest);
}

}  // namespace glint::player
