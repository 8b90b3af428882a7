// A copy's new file is kept under the target's name or discarded, and
// nothing else: whichever way it was made, what is discarded leaves
// nothing in the folder, and one that ends undecided is caught.
#include "platform/posix/posix_new_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/posix_write_all.h"
#include "support/scratch.h"

namespace tw::posix {
namespace {

using tw_test::ListNames;
using tw_test::ReadFile;

int OpenRefusingUnnamed(int folder, const char* name, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) return errno = EOPNOTSUPP, -1;
  return kSystemCalls.openat(folder, name, flags, mode);
}

// Each case once as the system makes the file (unnamed where it can) and
// once with unnamed files refused, so that a temporary name is made.
class KeepOrDiscardTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    calls_ = kSystemCalls;
    if (GetParam()) calls_.openat = OpenRefusingUnnamed;
  }

  // A new file in the scratch folder holding content.
  void Fill(NewFile& made, const std::string& content) {
    ASSERT_EQ(made.Create(0644), 0);
    ASSERT_EQ(WriteAll(made.fd(), content.data(), content.size()), 0);
  }

  const tw_test::ScratchFolder scratch_;
  const std::string folder_ = scratch_.path();
  SystemCalls calls_{};
};

TEST_P(KeepOrDiscardTest, KeptIsTheTargetAndNothingElse) {
  {
    NewFile made(calls_, folder_, nullptr);
    Fill(made, "kept");
    ASSERT_EQ(made.Keep(folder_ + "/target", false), 0);
    EXPECT_TRUE(made.Kept());
  }
  EXPECT_EQ(ReadFile(scratch_ / "target"), "kept");
  EXPECT_EQ(ListNames(folder_), std::vector<std::string>{"target"});
}

TEST_P(KeepOrDiscardTest, RefusedNameCanStillBeDiscarded) {
  tw_test::WriteFile(scratch_ / "target", "old");
  {
    NewFile made(calls_, folder_, nullptr);
    Fill(made, "new");
    EXPECT_EQ(made.Keep(folder_ + "/target", false), EEXIST);
    EXPECT_FALSE(made.Kept());
    made.Discard();
    EXPECT_EQ(ListNames(folder_), std::vector<std::string>{"target"});
  }
  EXPECT_EQ(ReadFile(scratch_ / "target"), "old");
}

TEST_P(KeepOrDiscardTest, DiscardedLeavesNothingAtOnce) {
  NewFile made(calls_, folder_, nullptr);
  Fill(made, "gone");
  made.Discard();
  EXPECT_EQ(made.fd(), -1);
  EXPECT_TRUE(ListNames(folder_).empty());
}

TEST_P(KeepOrDiscardTest, EndedUndecidedIsCaughtAndRemovedAllTheSame) {
  EXPECT_DEBUG_DEATH(
      {
        NewFile made(calls_, folder_, nullptr);
        Fill(made, "forgotten");
      },
      "neither kept nor discarded");
  EXPECT_TRUE(ListNames(folder_).empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, KeepOrDiscardTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& way) {
                           return way.param ? "Named" : "AsTheSystemMakesIt";
                         });

}  // namespace
}  // namespace tw::posix
