// Runs a program as a child of a test so that it can never outlive the test
// or wait for a person: standard input is /dev/null, standard output and
// error go to files, the child has a process group of its own that is
// killed whole when the time limit passes, and it dies with the test
// process (a test killed by its own time limit takes its children along).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glint::test {

struct ChildRun {
  int exit_status = -1;  // -1 when the program did not exit normally
  bool timed_out = false;
  rusage usage{};  // processor time of the child and what it waited for
};

struct ChildSpec {
  std::vector<std::string> argv;  // argv[0] is the program's path
  // Applied in order: a name with a value sets it, without one removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::string directory;      // working directory; empty keeps the test's
  std::string stdout_path;    // empty: /dev/null
  std::string stderr_path;    // empty: /dev/null
  double time_limit_seconds = 120;
};

ChildRun run_child(const ChildSpec& spec);

// Waits for a child the test forked itself, killing its process group when
// the time limit passes. The child should have called `die_with_parent()`.
ChildRun wait_child(pid_t child, double time_limit_seconds);

// In a forked child: a process group of its own, and death when the test
// process dies.
void die_with_parent();

}  // namespace glint::test
