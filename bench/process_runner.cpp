/*
 * Starts a program with posix_spawnp, times it on the steady clock, and turns a failed start, a
 * death by signal or a nonzero exit into the exception that Die throws. When output is kept, the
 * order is fixed: close the write end here, read to the end, then wait for the child.
 */
#include "process_runner.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "bench_error.h"

extern char** environ;

namespace bench {

Outcome Run(const Command& command, bool keep_output) {
  std::vector<char*> argv;
  for (const std::string& word : command)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keep_output) {
    if (::pipe(pipe_ends) != 0) Die("pipe", errno);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  }
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  // posix_spawnp returns the error number instead of setting errno, so that value goes to Die.
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) Die("cannot start " + command[0], spawned);
  // read reports the end only once no write end is open, so this process gives up its own first.
  // Reading before waitpid matters too: a child with more output than the pipe holds would block
  // and never exit.
  if (keep_output) {
    ::close(pipe_ends[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
      outcome.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) Die("waitpid", errno);
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string text;
    for (const std::string& word : command) text += word + " ";
    Die("failed: " + text.substr(0, 300), 0);
  }
  return outcome;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace bench
