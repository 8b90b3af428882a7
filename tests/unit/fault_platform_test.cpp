// The test seam tells when it missed: an injection, an action or an extra
// entry that never met its call fails the test that laid it, so a test
// whose fault names the wrong path cannot pass for the wrong reason.
#include "support/fault_platform.h"

#include <functional>
#include <string>
#include <vector>

#include "core/batch_copy.h"
#include "core/file_copy.h"
#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"

namespace {

using tw_test::FaultPlatform;
using tw_test::Operation;

// What the platform reported when it went, as the failures of the test.
std::vector<std::string> MissedWhen(
    const std::function<void(FaultPlatform&)>& run) {
  testing::TestPartResultArray reported;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::
            INTERCEPT_ONLY_CURRENT_THREAD,
        &reported);
    // Destroyed before the reporter, being declared after it, so what its destructor reports is
    // caught as text and does not fail the running test. Swapping the two would let the reports
    // through.
    FaultPlatform platform;
    // The E: and D: paths in the cases are made up, so copies and new folders are pretended and
    // not made on the disk.
    platform.Pretend(Operation::kCopy);
    platform.Pretend(Operation::kMakeDirectory);
    run(platform);
  }
  std::vector<std::string> messages;
  for (int i = 0; i < reported.size(); ++i)
    messages.emplace_back(reported.GetTestPartResult(i).message());
  return messages;
}

TEST(FaultPlatformTest, AHookThatNeverFiredFailsTheTest) {
  const struct {
    const char* what;
    std::function<void(FaultPlatform&)> run;
    const char* reported;  // null when nothing may be reported
  } cases[] = {
      {"an injection on another path",
       [](FaultPlatform& platform) {
         platform.Inject(Operation::kCopy, "E:\\in\\b", 5);
         tw::CopyOneFile("E:\\in\\a", "D:\\out\\a", false);
       },
       "injection into Copy E:\\in\\b never fired"},
      {"an injection into a call that is not made",
       [](FaultPlatform& platform) {
         // The empty path stands for any path, so what is missing is the move: copying one file
         // makes none.
         platform.Inject(Operation::kMove, "", 5);
         tw::CopyOneFile("E:\\in\\a", "D:\\out\\a", false);
       },
       "injection into Move (any path) never fired"},
      {"an injection skipping more calls than are made",
       [](FaultPlatform& platform) {
         // The last argument lets one matching call pass first. The single copy is the one
         // skipped, and the injection is still waiting when the platform goes.
         platform.Inject(Operation::kCopy, "", 5, false, 1);
         tw::CopyOneFile("E:\\in\\a", "D:\\out\\a", false);
       },
       "injection into Copy (any path) never fired"},
      {"an action before a call on another path",
       [](FaultPlatform& platform) {
         // Paths are compared by case: the copy of E:\in\a does not meet an action laid on
         // E:\in\A.
         platform.Before(Operation::kCopy, "E:\\in\\A", [] {});
         tw::CopyOneFile("E:\\in\\a", "D:\\out\\a", false);
       },
       "action before Copy E:\\in\\A never ran"},
      {"an extra entry of a pattern never searched",
       [](FaultPlatform& platform) {
         // The folder copy searches E:\in\*.*, as the row that lists its entry further down shows,
         // so an entry laid on E:\in\* is passed by.
         platform.ListAlso("E:\\in\\*", "x");
         tw::CopyFolderFiles("D:\\out", "E:\\in");
       },
       "extra entry x of E:\\in\\* was never listed"},
      {"an injection that fired",
       [](FaultPlatform& platform) {
         platform.Inject(Operation::kCopy, "E:\\in\\a", 5);
         tw::CopyOneFile("E:\\in\\a", "D:\\out\\a", false);
       },
       nullptr},
      {"an action that ran, and an extra entry listed",
       [](FaultPlatform& platform) {
         // The listed x makes the folder copy take up E:\in\x, and that copy runs the action, so
         // the second hook is met through the first.
         platform.ListAlso("E:\\in\\*.*", "x");
         platform.Before(Operation::kCopy, "E:\\in\\x", [] {});
         tw::CopyFolderFiles("D:\\out", "E:\\in");
       },
       nullptr},
      {"a stand-in for the disk that no call needed",
       [](FaultPlatform& platform) { platform.Pretend(Operation::kMove); },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> missed = MissedWhen(c.run);
    if (c.reported == nullptr) {
      // The streamed part is evaluated only when the check fails, and missed then has an entry, so
      // front() is not called on an empty vector.
      EXPECT_TRUE(missed.empty()) << missed.front();
    } else {
      ASSERT_EQ(missed.size(), 1u);
      EXPECT_NE(missed[0].find(c.reported), std::string::npos) << missed[0];
    }
  }
}

}  // namespace
