// The status line on a real (pseudo) terminal: cut to the terminal's width
// in characters, so a long name never wraps and redraws leave no lines
// behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "orx_tool.h"
#include "support/temp_dir.h"

namespace {

using orx_test::run_orx;

// Runs orx on a pseudo terminal `columns` wide; everything it wrote there.
std::string run_on_terminal(const std::string& input, const std::string& output,
                            unsigned short columns) {
  struct winsize size {};
  size.ws_col = columns;
  size.ws_row = 24;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return "";
  if (pid == 0) {
    unsetenv("ORX_STATUS");  // the terminal display, as standard error is one
    const char* orx = std::getenv("GLINT_ORX");
    // Large frames, so the line is redrawn many times.
    execl(orx, orx, "convert", input.c_str(), output.c_str(), "/W640", "/H480",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;  // the child has gone
    text.append(chunk, size_t(n));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return text;
}

size_t characters(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(OrxTerminal, StatusLinesFitTheTerminal) {
  REQUIRE_ORX();
  glint::test::TempDir dir;
  dir.write("clip.raw", orx_test::raw_clip(400));
  ASSERT_EQ(run_orx("encode " + dir.file("clip.raw") + " " + dir.file("clip.gnt")).status, 0);
  // A long name with characters of two and three bytes.
  const std::string name =
      dir.file(std::string(30, 'n') + "\xC3\xA9\xE2\x82\xAC" + std::string(30, 'x') + ".gnt");
  std::filesystem::copy_file(dir.file("clip.gnt"), name);
  // PNG frames, each compressed: an uncompressed AVI is written too fast
  // for the display to redraw.
  const std::string text = run_on_terminal(name, dir.file("out.png"), 24);
  ASSERT_NE(text.find("out.png: 400 frames"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\033[Kframe "), std::string::npos) << "frames shown";
  // Every redrawn line: what follows "erase the line" up to the next
  // return (lines ending in a newline are printed once, not redrawn).
  int redraws = 0;
  for (size_t at = text.find("\r\033[K"); at != std::string::npos;
       at = text.find("\r\033[K", at + 1)) {
    const size_t from = at + 4;
    const size_t end = text.find_first_of("\r\n", from);
    // (The terminal turns a newline into a return and a newline.)
    if (end != std::string::npos && (text[end] == '\n' || text.compare(end, 2, "\r\n") == 0))
      continue;
    const std::string line = text.substr(from, end == std::string::npos ? end : end - from);
    if (line.empty()) continue;
    EXPECT_LT(characters(line), 24u) << line;
    ++redraws;
  }
  EXPECT_GT(redraws, 0) << text;
}

}  // namespace
