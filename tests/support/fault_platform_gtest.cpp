// A hook of the test seam that never fired fails the test that laid it.
#include "gtest/gtest.h"
#include "support/fault_platform.h"

namespace tw_test {

void ReportMissedHook(const std::string& what) { ADD_FAILURE() << what; }

}  // namespace tw_test
