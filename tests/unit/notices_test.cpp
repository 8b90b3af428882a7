#include "core/notices.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "support/fault_platform.h"

namespace {

struct TextCase {
  const char* label;
  const char* text;
  std::size_t bytes;
  const char* gbk;  // the bytes, written out independently
};

const TextCase kTexts[] = {
    {"STR_CAPTION", tw::STR_CAPTION, 8, "\xcc\xe1\xca\xbe\xd0\xc5\xcf\xa2"},
    {"STR_PATH_MISSING", tw::STR_PATH_MISSING, 12,
     "\xb8\xc3\xc2\xb7\xbe\xb6\xb2\xbb\xb4\xe6\xd4\xda"},
    {"STR_FILE_MISSING", tw::STR_FILE_MISSING, 12,
     "\xb8\xc3\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda"},
    {"STR_SOURCE_NOT_FOUND", tw::STR_SOURCE_NOT_FOUND, 14,
     "\xd4\xb4\xce\xc4\xbc\xfe\xc3\xbb\xd3\xd0\xd5\xd2\xb5\xbd"},
    {"STR_TARGET_DENIED", tw::STR_TARGET_DENIED, 16,
     "\xc4\xbf\xb1\xea\xce\xc4\xbc\xfe\xb2\xbb\xc4\xdc\xbd\xf8\xc8\xeb"},
    {"STR_CONFIRM_READONLY_DELETE", tw::STR_CONFIRM_READONLY_DELETE, 28,
     "\xb4\xcb\xce\xc4\xbc\xfe\xce\xaa\xd6\xbb\xb6\xc1\xce\xc4\xbc\xfe\xa3\xac"
     "\xc8\xb7\xc8\xcf\xc9\xbe\xb3\xfd\xa3\xbf"},
    {"STR_ASK_DELETE_READONLY_FILE", tw::STR_ASK_DELETE_READONLY_FILE, 18,
     "\xca\xc7\xb7\xf1\xc9\xbe\xb3\xfd\xd6\xbb\xb6\xc1\xce\xc4\xbc\xfe\xa3"
     "\xbf"},
    {"STR_ASK_DELETE_READONLY_FOLDER", tw::STR_ASK_DELETE_READONLY_FOLDER, 20,
     "\xca\xc7\xb7\xf1\xc9\xbe\xb3\xfd\xd6\xbb\xb6\xc1\xce\xc4\xbc\xfe\xbc\xd0"
     "\xa3\xbf"},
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
