/*
 * Holds CopyOneFile to its answers, its calls and its notices, through a FaultPlatform that
 * records calls, injects errors and answers boxes. Equal texts must give true before the platform
 * is called, and a copy in a scratch folder must make exactly one Copy call and leave the source
 * as it was. An injected error must give false, with a box for two of the five errors tried. Each
 * test sets up its platform before the copy it watches.
 */
#include "core/file_copy.h"

#include <string>

#include "core/notices.h"
#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/scratch.h"

namespace {

using tw_test::FaultPlatform;

TEST(CopyOneFileTest, IdenticalTextsAnswerTrueWithoutAnyCall) {
  FaultPlatform platform;
  // No such file exists, so true cannot come from a copy.
  EXPECT_TRUE(tw::CopyOneFile("no\\such\\file", "no\\such\\file", false));
  EXPECT_TRUE(platform.Calls().empty());
}

TEST(CopyOneFileTest, CopiesSourceOntoDestination) {
  tw_test::ScratchFolder data;
  tw_test::WriteFile(data / "from", "new");
  tw_test::WriteFile(data / "to", "old content");
  FaultPlatform platform;
  EXPECT_TRUE(tw::CopyOneFile(data / "from", data / "to", false));
  EXPECT_EQ(platform.Calls(),
            std::vector<std::string>{"Copy " + (data / "from") + "\n" +
                                     (data / "to")});
  EXPECT_EQ(tw_test::ReadFile(data / "to"), "new");
  EXPECT_EQ(tw_test::ReadFile(data / "from"), "new");
}

// Only a missing source and a refused access bring a notice, and whichever
// button closes it, the answer is false.
TEST(CopyOneFileTest, FailuresShowTheirNoticeOrNothing) {
  const struct {
    std::uint32_t error;
    const char* notice;  // null: no box
  } cases[] = {
      {tw::win32_error::kFileNotFound, tw::STR_SOURCE_NOT_FOUND},
      {tw::win32_error::kAccessDenied, tw::STR_TARGET_DENIED},
      {tw::win32_error::kPathNotFound, nullptr},
      {tw::win32_error::kSharingViolation, nullptr},
      {tw::win32_error::kDiskFull, nullptr},
  };
  for (int button : {tw::box::kOk, tw::box::kCancel}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "error " << c.error << " button " << button);
      FaultPlatform platform;
      // The empty path fits any copy, so "a" and "b" need not exist.
      platform.Inject(tw_test::Operation::kCopy, "", c.error);
      platform.AnswerBoxes({button});
      EXPECT_FALSE(tw::CopyOneFile("a", "b", false));
      const auto boxes = platform.Boxes();
      if (c.notice == nullptr) {
        EXPECT_TRUE(boxes.empty());
      } else {
        // Must stop here when no box came, as boxes[0] is read next.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.notice);
        EXPECT_EQ(boxes[0].style, tw::box::kOkCancel);
      }
    }
  }
}

}  // namespace
