// The command layer of the `tarnwick` tool: arguments in, one export called,
// exit status out. Kept apart from main() so that tests can run it inside
// their own process, where a box watcher can see the library's boxes.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "cli/exports.h"

namespace tarnwick_cli {

// Exit statuses.
inline constexpr int kSucceeded = 0;  // the export answered 1
inline constexpr int kFailed = 1;     // the export answered 0
inline constexpr int kUsage = 2;      // the command line was wrong
inline constexpr int kNoLibrary = 3;  // the library could not be loaded
// copy-folder found no folder to copy from (the export still answered 1)
inline constexpr int kNothingThere = 4;

struct Io {
  std::FILE* out;
  std::FILE* err;
  // Finds the exports; asked only once a subcommand is about to call one,
  // so that --help and usage errors work without the library.
  std::function<bool(Exports*, std::string*)> load;
  // Whether a stream is a terminal. The tool's own process says; a host
  // that runs the command layer inside itself leaves it unset, and the
  // library's notices then keep their default unless the command line or
  // the environment chooses.
  std::function<bool(std::FILE*)> is_terminal = nullptr;
  std::FILE* in = nullptr;
};

int RunCommand(int argc, char** argv, const Io& io);

}  // namespace tarnwick_cli
