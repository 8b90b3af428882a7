// The native tool runner: fork and exec of the built tool, whose path the
// build passes in as TARNWICK_TOOL.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "cli/tool_runner.h"
#include "gtest/gtest.h"

namespace tw_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(20);

// Only async-signal-safe calls from here on: the caller may have threads.
[[noreturn]] void ExecTool(const std::string& folder,
                           std::vector<char*>& argv) {
  if (chdir(folder.c_str()) != 0) _exit(126);
  execv(argv[0], argv.data());
  _exit(127);
}

// The child's exit status, or -1 when it had to be killed at the deadline.
int WaitFor(pid_t child) {
  const auto deadline = Clock::now() + kDeadline;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done == -1 && errno != EINTR) return -1;
    if (Clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the tool did not end within the deadline";
      return -1;
    }
    poll(nullptr, 0, 5);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, got);
  return text;
}

// Forks a child that runs the tool; `prepare` runs in the child first.
template <typename Prepare>
int Run(const std::string& tool, const std::vector<std::string>& arguments,
        const std::string& folder, Prepare prepare) {
  std::vector<std::string> words{tool};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = ArgvOf(words);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == -1) {
    ADD_FAILURE() << "fork failed";
    return -1;
  }
  if (child == 0) {
    prepare();
    ExecTool(folder, argv);
  }
  return WaitFor(child);
}

}  // namespace

std::string BuiltTool() { return TARNWICK_TOOL; }

ToolRun RunTool(const std::vector<std::string>& arguments,
                const std::string& folder, const std::string& tool) {
  ToolRun run;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) {
    ADD_FAILURE() << "tmpfile failed";
    return run;
  }
  run.status = Run(tool, arguments, folder, [&] {
    // A session of its own has no controlling terminal, so no prompt.
    setsid();
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(fileno(out), 1) < 0 ||
        dup2(fileno(err), 2) < 0)
      _exit(125);
  });
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  std::fclose(out);
  std::fclose(err);
  return run;
}

std::int32_t RunToolForBoxes(const std::vector<std::string>& arguments,
                             const std::string& folder) {
  return Run(BuiltTool(), arguments, folder, [] {});
}

}  // namespace tw_test
