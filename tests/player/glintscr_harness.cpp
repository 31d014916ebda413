#include "glintscr_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/child_process.h"

namespace glint::player::test {

// A script in a test finishes in seconds; one that runs for minutes is
// waiting for something that will never come.
constexpr double kTimeLimitSeconds = 120;

std::optional<std::string> glintscr_program() {
  const char* path = std::getenv("GLINT_GLINTSCR");
  if (path && *path) return std::string(path);
  // The build puts every program into one directory: look beside the test.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::string sibling = (self.parent_path() / "glintscr").string();
  if (access(sibling.c_str(), X_OK) != 0) return std::nullopt;
  return sibling;
}

GlintscrRun run_glintscr(const glint::test::TempDir& directory,
                         const std::vector<std::string>& arguments,
                         const Environment& environment) {
  GlintscrRun run;
  const std::optional<std::string> program = glintscr_program();
  if (!program) return run;

  // Output goes to files of a second directory, so the script's directory
  // holds only what the script made.
  glint::test::TempDir capture;
  const std::string out_path = capture.file("stdout");
  const std::string err_path = capture.file("stderr");

  glint::test::ChildSpec spec;
  spec.argv.push_back(*program);
  spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
  spec.directory = directory.path();
  spec.stdout_path = out_path;
  spec.stderr_path = err_path;
  spec.environment = {{"GLINT_PLATFORM", "headless"},
                      // every run ends with its about box unless a test says
                      {"GLINT_NO_ABOUT", std::nullopt}};
  spec.environment.insert(spec.environment.end(), environment.begin(), environment.end());
  spec.time_limit_seconds = kTimeLimitSeconds;
  const glint::test::ChildRun child = glint::test::run_child(spec);
  if (child.timed_out)
    ADD_FAILURE() << "glintscr ran longer than " << kTimeLimitSeconds << " s and was killed";
  run.exit_status = child.exit_status;
  run.standard_output = capture.read("stdout");
  run.standard_error = capture.read("stderr");
  return run;
}

GlintscrRun run_glintscr_script(const glint::test::TempDir& directory, const std::string& name,
                                const std::string& text,
                                const std::vector<std::string>& more_arguments) {
  directory.write(name, text);
  std::vector<std::string> arguments{name};
  arguments.insert(arguments.end(), more_arguments.begin(), more_arguments.end());
  return run_glintscr(directory, arguments);
}

std::string headless_box(const std::string& caption, const std::string& text) {
  return "[" + caption + "]\n" + text + "\n";
}

std::string show(const std::string& name) {
  return "DEBUGTEXT \"" + name + "=[%" + name + "%]\"\n";
}

std::string shown(const glint::test::TempDir& directory, const std::string& name) {
  const std::string trace = directory.read("trace.txt");
  const std::string open = "\r\n" + name + "=[";
  const std::size_t at = trace.find(open);
  if (at == std::string::npos) return "<missing>";
  const std::size_t start = at + open.size();
  return trace.substr(start, trace.find("]\r\n", start) - start);
}

}  // namespace glint::player::test
