// Starting a command and timing it from its start to its end.
#pragma once

#include <string>
#include <vector>

namespace bench {

using Command = std::vector<std::string>;

struct Outcome {
  double seconds = 0;
  std::string output;
};

// Runs the command to its end; its standard output is kept when asked. A
// command that cannot start or does not exit with 0 ends the benchmark.
Outcome Run(const Command& command, bool keep_output = false);

bool OnPath(const std::string& program);

}  // namespace bench
