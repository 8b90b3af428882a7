/*
 * Compares the notice texts with their expected GBK bytes and checks how ShowNotice and AskYesNo
 * present them. A FaultPlatform supplies the button pressed and records caption, text and style of
 * the boxes. The last test adds a ProcessStandIn, whose environment decides whether a question
 * becomes a box, a line on standard error or nothing. Both have to be set up before the question
 * is asked.
 */
#include "core/notices.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "support/expected_texts.h"
#include "support/fault_platform.h"
#include "support/process_stand_in.h"

namespace {

struct TextCase {
  const char* label;
  const char* text;
  // Length without the terminating zero, as strlen counts it. It is written out separately, so a
  // text changed in both spellings alike still fails if its length differs.
  std::size_t bytes;
  const char* gbk;  // the bytes as the tests spell them
};

const TextCase kTexts[] = {
    {"STR_CAPTION", tw::STR_CAPTION, 8, tw_test::kCaption},
    {"STR_PATH_MISSING", tw::STR_PATH_MISSING, 12, tw_test::kPathMissing},
    {"STR_FILE_MISSING", tw::STR_FILE_MISSING, 12, tw_test::kFileMissing},
    {"STR_SOURCE_NOT_FOUND", tw::STR_SOURCE_NOT_FOUND, 14,
     tw_test::kSourceNotFound},
    {"STR_TARGET_DENIED", tw::STR_TARGET_DENIED, 16, tw_test::kTargetDenied},
    {"STR_CONFIRM_READONLY_DELETE", tw::STR_CONFIRM_READONLY_DELETE, 28,
     tw_test::kConfirmReadOnlyDelete},
    {"STR_ASK_DELETE_READONLY_FILE", tw::STR_ASK_DELETE_READONLY_FILE, 18,
     tw_test::kAskDeleteReadOnlyFile},
    {"STR_ASK_DELETE_READONLY_FOLDER", tw::STR_ASK_DELETE_READONLY_FOLDER, 20,
     tw_test::kAskDeleteReadOnlyFolder},
};

TEST(NoticesTest, TextsHoldExactlyTheirGbkBytes) {
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(std::strlen(c.text), c.bytes);
    // Both sides become strings because comparing the pointers would test addresses, not bytes.
    EXPECT_EQ(std::string(c.text), std::string(c.gbk));
  }
}

TEST(NoticesTest, NoticeIsAnOkCancelBoxWithTheCaptionAndNoOwner) {
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes({tw::box::kCancel});
  tw::ShowNotice(tw::STR_TARGET_DENIED);
  const auto boxes = platform.Boxes();
  // Has to stop the test on failure, since the lines below index the first box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, tw::STR_CAPTION);
  EXPECT_EQ(boxes[0].text, tw::STR_TARGET_DENIED);
  // Style 1 is the OK and Cancel box of the Windows message box; the questions below use 4, Yes
  // and No.
  EXPECT_EQ(boxes[0].style, 1u);
}

// Anything but Yes counts as No, including kNoBox and the buttons that a Yes and No box does not
// have. A caller thus goes ahead only on an explicit Yes.
TEST(NoticesTest, QuestionIsYesOnlyForIdYes) {
  const struct {
    int button;
    bool yes;
  } cases[] = {{tw::box::kYes, true},
               {tw::box::kNo, false},
               {tw::box::kNoBox, false},
               {tw::box::kOk, false},
               {tw::box::kCancel, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    tw_test::FaultPlatform platform;
    platform.AnswerBoxes({c.button});
    EXPECT_EQ(tw::AskYesNo(tw::STR_ASK_DELETE_READONLY_FILE), c.yes);
    ASSERT_EQ(platform.Boxes().size(), 1u);
    EXPECT_EQ(platform.Boxes()[0].style, 4u);
    EXPECT_EQ(platform.Boxes()[0].caption, tw::STR_CAPTION);
  }
}

TEST(NoticesTest, TheProcessEnvironmentChoosesHowAQuestionIsShown) {
  // Outside an export call, TARNWICK_NOTICES as the process seam tells it:
  // a box the user answers, a line on standard error answered No, or
  // nothing at all, answered No.
  const struct {
    const char* mode;
    std::size_t boxes;
    // Counted as line breaks, so a notice that spread over two lines would fail the check.
    std::size_t error_lines;
    bool yes;
  } cases[] = {
      {"box", 1, 0, true}, {"stderr", 0, 1, false}, {"none", 0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    tw_test::FaultPlatform platform;
    tw_test::ProcessStandIn process;
    process.SetEnvironment("TARNWICK_NOTICES", c.mode);
    // Yes is prepared in all three modes. A false answer under "stderr" or "none" therefore shows
    // that no box was consulted.
    platform.AnswerBoxes({tw::box::kYes});
    EXPECT_EQ(tw::AskYesNo(tw::STR_ASK_DELETE_READONLY_FILE), c.yes);
    EXPECT_EQ(platform.Boxes().size(), c.boxes);
    const std::string written = process.StandardError();
    EXPECT_EQ(static_cast<std::size_t>(
                  std::count(written.begin(), written.end(), '\n')),
              c.error_lines);
    // Calling front on an empty string is undefined, so the first character is looked at only
    // where a line is expected.
    if (c.error_lines != 0) {
      EXPECT_EQ(written.front(), '[');
    }
  }
}

}  // namespace
