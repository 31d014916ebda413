// Running the orx tool from the tests: the command line, its exit status
// and everything it printed, and a small raw frame file to feed it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The tool's tests need GLINT_ORX (the path of the orx binary).
#define REQUIRE_ORX() \
  if (!std::getenv("GLINT_ORX")) GTEST_SKIP() << "GLINT_ORX is not set"

namespace orx_test {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs orx with `arguments` (shell words), nothing on its standard input.
inline ToolRun run_orx(const std::string& arguments) {
  ToolRun run;
  const std::string command =
      std::string(std::getenv("GLINT_ORX")) + " " + arguments + " 2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A raw frame file (RAWB) of `frames` 8 x 4 frames at 40 ms, every
// picture the same.
inline std::string raw_clip(uint32_t frames) {
  auto put = [](std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string raw = "RAWB";
  put(raw, frames);
  put(raw, 8);
  put(raw, 4);
  put(raw, 0xFFFFFFD8u);  // 40 ms
  put(raw, 0);
  raw += std::string(768, '\x10');
  put(raw, 1);
  raw += std::string(32, '\x03');
  for (uint32_t f = 1; f < frames; ++f) put(raw, 2);
  return raw;
}

}  // namespace orx_test
