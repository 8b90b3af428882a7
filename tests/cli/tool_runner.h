// Runs the built `tarnwick` tool for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw_test {

struct ToolRun {
  int status = -1;  // -1 when the tool did not end within the deadline
  std::string out;  // line ends as "\n" on both targets
  std::string err;
};

// The tool the build made: natively its path in the build tree, on Windows
// the copy beside the test program.
std::string BuiltTool();

// The words of a command line as main() gets them, pointing into `words`.
inline std::vector<char*> ArgvOf(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts `tool` as its own process in `folder`, with its output captured
// and no way to show a box: natively it has no controlling terminal, so the
// library's prompt answers at once; on Windows a box would hold the tool
// until the deadline, and the run fails.
ToolRun RunTool(const std::vector<std::string>& arguments,
                const std::string& folder,
                const std::string& tool = BuiltTool());

// The tool's exit status for a run whose boxes a box watcher answers; call
// it inside CallWithBoxes. Natively this starts the tool itself on the
// watcher's terminal. The Windows watcher sees only the calling thread's
// windows, so there the tool's command layer runs on this thread, loading
// Tarnwick.dll by name just as the tool does.
std::int32_t RunToolForBoxes(const std::vector<std::string>& arguments,
                             const std::string& folder);

}  // namespace tw_test
