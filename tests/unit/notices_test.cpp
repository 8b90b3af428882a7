#include "core/notices.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "support/expected_texts.h"
#include "support/fault_platform.h"

namespace {

struct TextCase {
  const char* label;
  const char* text;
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
    EXPECT_EQ(std::string(c.text), std::string(c.gbk));
  }
}

TEST(NoticesTest, NoticeIsAnOkCancelBoxWithTheCaptionAndNoOwner) {
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes({tw::box::kCancel});
  tw::ShowNotice(tw::STR_TARGET_DENIED);
  const auto boxes = platform.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, tw::STR_CAPTION);
  EXPECT_EQ(boxes[0].text, tw::STR_TARGET_DENIED);
  EXPECT_EQ(boxes[0].style, 1u);
}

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

}  // namespace
