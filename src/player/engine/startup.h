// glintscr from start to end: the command line, the global defaults, the
// top-level script inside the one recovery point, shutdown and the boxes.
#pragma once

#include <string>
#include <vector>

#include "player/engine/command_line.h"
#include "player/engine/player.h"

namespace glint::player {

inline constexpr const char* kSyntaxText = " Syntax:  GlintScr  <Glinter Script[.gs]>";
inline constexpr const char* kSyntaxCaption = "GlintScript V 4.1e  Portable presentation player";
inline constexpr const char* kAboutCaption = "GlintScript - V4.1e";
inline constexpr const char* kAboutText =
    "GlintScript plays presentations written as Glinter scripts: animations\r\n"
    "with sound, bitmaps, text and mouse areas, all driven line by line.\r\n"
    "It is part of the Glinter compression tools; their documentation says\r\n"
    "how to reach the people who make them.";
inline constexpr const char* kDefaultScript = "autoexec.gs";

// What "glintscr --help" prints on standard output.
inline constexpr const char* kUsageText =
    "Usage: glintscr [--no-about] [SCRIPT[.gs] [WORDS...]]\n"
    "       glintscr -h | --help | --version\n"
    "\n"
    "Runs the Glinter script SCRIPT (autoexec.gs when none is given); the\n"
    "WORDS after it are the script's own (SYSTEMCOMMANDLINE). At the end an\n"
    "information box waits for a click.\n"
    "\n"
    "Options, before the script name (\"--\" ends them):\n"
    "  -h, --help    print this text and exit\n"
    "  --version     print the version and exit\n"
    "  --no-about    end without the information box\n"
    "\n"
    "Environment (README.md describes every variable):\n"
    "  GLINT_PLATFORM        headless or sdl; by default sdl when a display can\n"
    "                        be opened, else headless\n"
    "  GLINT_NO_ABOUT        1: end without the information box, as --no-about\n"
    "  GLINT_INPUT           headless: scripted input, a file name, or '=' and\n"
    "                        the lines themselves separated by ';'\n"
    "  GLINT_SNAPSHOT_DIR    headless: directory for PPM snapshots of the window\n"
    "  GLINT_DRIVE_<L>       host directory for the drive letter L:\n"
    "  GLINT_PROFILE         the profile INI file\n";

// Exit status of a run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;  // an option of the program not understood

// Empty when the environment lets the run go ahead as asked; otherwise one
// line naming the setting that cannot be honoured (a back-end that cannot
// run here, scripted input that cannot be read).
std::string environment_problem();

// GLINT_NO_ABOUT set to anything but empty or "0".
bool about_box_turned_off();

// Sets the start-up defaults (random seed from the millisecond timer).
void start_player(Player& player);

// Runs the top-level script named on the command line and shuts the run
// down. Returns the exit status: failed when an error report ended the run
// or a switch was not understood.
int run_command_line(Player& player, const CommandLine& command_line);

// The program: argv in, exit status out.
int glintscr_main(int argc, char** argv);

}  // namespace glint::player
