// The side of the benchmark that runs in the measured process: started
// again as `tarnwick_bench --call NAME FIRST SECOND [MORE]`, it makes one
// call of the library (or of a plain loop it is weighed against) and exits.
#pragma once

#include <string>
#include <vector>

namespace bench {

// The exit status for the call: 0 when it answered 1, 1 when it answered
// 0, 2 for a name it does not know. A name that starts "alone-" makes the
// library's batch copies one at a time.
int RunCall(std::string name, char** args);

// The count chains of depth folders under root that the folder case makes.
std::vector<std::string> Chains(const std::string& root, int count, int depth);

}  // namespace bench
