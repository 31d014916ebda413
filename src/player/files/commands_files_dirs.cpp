// Directories and drives: DIRCURRENT, DIREXISTS, DIRCHANGE, DIRMAKE,
// DIRREMOVE, DRIVEAVAIL, DRIVESIZE, FILECDROM, FILEREMOTE and FILEREMOVABLE.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "orxutil/orxutil.h"
#include "platform/paths.h"
#include "player/files/commands_files.h"
#include "player/files/file_drives.h"
#include "player/files/file_names.h"
#include "player/files/file_sandbox.h"
#include "player/engine/parameters.h"
#include "player/engine/script_text.h"
#include "player/engine/variable_access.h"

namespace glint::player {
namespace {

// Every yes/no command here reports through this function as "1" or "0", so to the script a
// refusal and a failure look the same.
void flag(Player& player, const std::string& variable, bool value) {
  set_variable(player, variable, value ? "1" : "0");
}

// The directory helper works in a buffer of the full-path size; a longer
// path is no directory it could enter.
bool is_directory(const std::string& path, bool stay) {
  // The size check keeps room for the terminating zero. The buffer starts zero-filled because copy
  // adds none.
  if (path.size() >= ORX_PATH_MAX) return false;
  char buffer[ORX_PATH_MAX] = {};
  path.copy(buffer, path.size());
  return IsDirectory(buffer, stay ? 1 : 0) != 0;
}

// DIRCURRENT: the current drive's directory, or an empty string when no drive is current (drive
// 0).
void command_dircurrent(Player& player) {
  const std::string variable = read_variable(player);
  const char drive = platform::current_drive();
  set_variable(player, variable, drive ? platform::drive_directory(drive) : std::string());
}

void command_direxists(Player& player) {
  const std::string variable = read_variable(player);
  flag(player, variable, is_directory(read_nonempty_text(player), false));
}

// The only difference from DIREXISTS is the stay flag handed to IsDirectory.
void command_dirchange(Player& player) {
  const std::string variable = read_variable(player);
  flag(player, variable, is_directory(read_nonempty_text(player), true));
}

// Creates a single directory, never its parents, with 0777 before the umask. A name with no host
// form, or one where changes are not allowed, gives 0.
void command_dirmake(Player& player) {
  const std::string variable = read_variable(player);
  const std::string host = host_of(full_form_of(read_nonempty_text(player)));
  flag(player, variable,
       !host.empty() && file_change_allowed(host) && mkdir(host.c_str(), 0777) == 0);
}

// The current directory stays: Windows cannot remove a directory in use.
bool remove_directory(const std::string& host) {
  struct stat target {};
  struct stat current {};
  if (host.empty() || !file_change_allowed(host) || stat(host.c_str(), &target) != 0) return false;
  // Device and inode are compared, not names, so another spelling of the current directory (a
  // link, or a path through "..") is caught as well.
  if (stat(".", &current) == 0 && current.st_dev == target.st_dev &&
      current.st_ino == target.st_ino)
    return false;
  return rmdir(host.c_str()) == 0;
}

void command_dirremove(Player& player) {
  const std::string variable = read_variable(player);
  flag(player, variable, remove_directory(host_of(full_form_of(read_nonempty_text(player)))));
}

// Free and total bytes: 64-bit products, shown as at most 2,147,483,647.
void space_command(Player& player, bool total) {
  const std::string variable = read_variable(player);
  const std::string host = host_of(full_form_of(read_nonempty_text(player)));
  // Only a name with a host form is measured; no answer counts as 0 bytes.
  const std::optional<DriveSpace> space = host.empty() ? std::nullopt : drive_space(host);
  const uint64_t bytes = !space ? 0 : total ? space->total : space->available;
  // Example: 500 GB free is reported as 2147483647.
  set_variable(player, variable, int32_to_text(clamp_to_number(bytes)));
}

void command_driveavail(Player& player) { space_command(player, false); }
void command_drivesize(Player& player) { space_command(player, true); }

// 1 only when the drive's kind equals `kind`; a name with no host form is 0.
void kind_command(Player& player, DriveKind kind) {
  const std::string variable = read_variable(player);
  const std::string host = host_of(full_form_of(read_nonempty_text(player)));
  flag(player, variable, !host.empty() && drive_kind(host) == kind);
}

void command_filecdrom(Player& player) { kind_command(player, DriveKind::kOptical); }
void command_fileremote(Player& player) { kind_command(player, DriveKind::kRemote); }
void command_fileremovable(Player& player) { kind_command(player, DriveKind::kRemovable); }

}  // namespace

// Each script name maps to exactly one handler; this is the directory group that
// register_file_commands includes.
void register_directory_commands(CommandTable& table) {
  register_command(table, "DIRCHANGE", command_dirchange);
  register_command(table, "DIRCURRENT", command_dircurrent);
  register_command(table, "DIREXISTS", command_direxists);
  register_command(table, "DIRMAKE", command_dirmake);
  register_command(table, "DIRREMOVE", command_dirremove);
  register_command(table, "DRIVEAVAIL", command_driveavail);
  register_command(table, "DRIVESIZE", command_drivesize);
  register_command(table, "FILECDROM", command_filecdrom);
  register_command(table, "FILEREMOTE", command_fileremote);
  register_command(table, "FILEREMOVABLE", command_fileremovable);
}

}  // namespace glint::player
