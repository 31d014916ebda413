// Runs one test program so that it ends, and ends alone: with the
// environment given before `--`, a time limit, and every process it started
// killed when it finishes, fails or runs out of time. The launcher makes
// itself the reaper of orphaned descendants, so even a grandchild that left
// its process group (a server started by xvfb-run, a program a test started
// in a group of its own) comes back to it and is killed.
//
//   glint_test_launcher [--time-limit SECONDS] [NAME=VALUE ...] -- program [arguments...]
//
// GLINT_TEST_TIME_LIMIT in the launcher's own environment (CTest sets it
// per test) takes the place of --time-limit.
// The exit status is the test program's; 124 when the time limit ended it,
// as with timeout(1).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_alarm = 0;

void on_stop(int signal_number) { g_stop_signal = signal_number; }
void on_alarm(int) { g_alarm = 1; }

// The processes whose parent is this one (children, and orphans adopted).
std::vector<pid_t> own_children() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    const std::string path = "/proc/" + std::string(entry->d_name) + "/stat";
    FILE* stat = std::fopen(path.c_str(), "r");
    if (!stat) continue;
    char line[512] = {};
    const size_t got = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    line[got] = 0;
    // pid (comm) state ppid ...: the name may hold blanks and brackets.
    const char* close = std::strrchr(line, ')');
    int parent = 0;
    char state = 0;
    if (close && std::sscanf(close + 1, " %c %d", &state, &parent) == 2 && parent == self)
      found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

// Kills and reaps every descendant until none is left.
void kill_descendants() {
  for (int round = 0; round < 1000; ++round) {
    const std::vector<pid_t> children = own_children();
    if (children.empty()) break;
    for (const pid_t child : children) kill(child, SIGKILL);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    usleep(2000);
  }
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

int usage() {
  std::fputs("usage: glint_test_launcher [--time-limit SECONDS] [NAME=VALUE ...] -- program "
             "[arguments...]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned time_limit = 0;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--time-limit") == 0 && i + 1 < argc) {
      time_limit = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strchr(argv[i], '=')) {
      putenv(argv[i]);
    } else {
      return usage();
    }
  }
  if (i + 1 >= argc) return usage();
  if (const char* limit = std::getenv("GLINT_TEST_TIME_LIMIT"); limit && *limit)
    time_limit = static_cast<unsigned>(std::strtoul(limit, nullptr, 10));
  char** program = argv + i + 1;

  prctl(PR_SET_CHILD_SUBREAPER, 1);
  struct sigaction stop{};
  stop.sa_handler = on_stop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGHUP, &stop, nullptr);
  struct sigaction alarm_action{};
  alarm_action.sa_handler = on_alarm;
  sigaction(SIGALRM, &alarm_action, nullptr);

  const pid_t test = fork();
  if (test < 0) {
    std::perror("glint_test_launcher: fork");
    return 1;
  }
  if (test == 0) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    // Nothing a test starts may wait for a person at the keyboard.
    if (const int nothing = open("/dev/null", O_RDONLY); nothing >= 0) dup2(nothing, STDIN_FILENO);
    execvp(program[0], program);
    std::fprintf(stderr, "glint_test_launcher: cannot run %s: %s\n", program[0],
                 std::strerror(errno));
    _exit(127);
  }
  if (time_limit) alarm(time_limit);

  int status = 0;
  int result = 1;
  for (;;) {
    const pid_t done = waitpid(test, &status, 0);
    if (done == test) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (g_alarm || g_stop_signal) {
      if (g_alarm)
        std::fprintf(stderr,
                     "glint_test_launcher: %s ran past its time limit of %u s: killed with "
                     "everything it started\n",
                     program[0], time_limit);
      kill(test, SIGKILL);
      waitpid(test, &status, 0);
      result = g_alarm ? 124 : 128 + g_stop_signal;
      break;
    }
  }
  kill_descendants();
  return result;
}
