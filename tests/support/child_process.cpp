#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace glint::test {

void die_with_parent() {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
}

ChildRun wait_child(pid_t child, double time_limit_seconds) {
  ChildRun run;
  if (child <= 0) return run;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(time_limit_seconds);
  // Waits without reaping, so that the group's number cannot be reused
  // before whatever the child left behind is killed with it.
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return run;
    if (info.si_pid == child) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      run.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(-child, SIGKILL);
  int status = 0;
  if (wait4(child, &status, 0, &run.usage) == child && WIFEXITED(status) && !run.timed_out)
    run.exit_status = WEXITSTATUS(status);
  return run;
}

namespace {

int open_output(const std::string& path) {
  return open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
              0600);
}

}  // namespace

ChildRun run_child(const ChildSpec& spec) {
  std::vector<char*> argv;
  for (const std::string& word : spec.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  if (spec.argv.empty()) return {};

  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    die_with_parent();
    if (getppid() != parent) _exit(127);  // the test is already gone
    const int in = open("/dev/null", O_RDONLY);
    const int out = open_output(spec.stdout_path);
    const int err = open_output(spec.stderr_path);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    if (!spec.directory.empty() && chdir(spec.directory.c_str()) != 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (const auto& [name, value] : spec.environment) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (child < 0) return {};
  // Set on both sides so that a kill right after the fork finds the group.
  setpgid(child, child);
  return wait_child(child, spec.time_limit_seconds);
}

}  // namespace glint::test
