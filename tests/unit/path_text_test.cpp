/*
 * Checks how paths are split, trimmed and joined under two sets of text rules. Each table row
 * passes one text through LastSeparator, ParentOf, NameOf and TrimTrailingSeparators, so the four
 * answers are checked against each other's view of the same bytes. The hard cases come from GBK,
 * where the second byte of a character can equal a backslash; whether such a byte separates
 * depends on the byte before it.
 */
#include "core/path_text.h"

#include <string>

#include "gtest/gtest.h"

namespace {

// The two sets of rules the backends use: GBK with the backslash alone
// (Windows, code page 936), and single-byte with both separators (a UTF-8
// POSIX system).
class GbkBackslashRules final : public tw::TextRules {
 public:
  // A byte in this range takes the next one with it as its trail, even a backslash: in 81 5C 5C
  // only the byte at index 2 separates.
  bool IsLeadByte(unsigned char byte) const override {
    return byte >= 0x81 && byte <= 0xFE;
  }
  bool IsSeparator(char byte) const override { return byte == '\\'; }
};

class SingleByteBothRules final : public tw::TextRules {
 public:
  // Without lead bytes each 0x5C is a separator. That suits UTF-8, where the bytes of a multibyte
  // character are all 0x80 or above.
  bool IsLeadByte(unsigned char) const override { return false; }
  bool IsSeparator(char byte) const override {
    return byte == '\\' || byte == '/';
  }
};

const GbkBackslashRules kGbk;
const SingleByteBothRules kSingle;

struct PathCase {
  const char* label;
  std::string text;
  const tw::TextRules* rules;
  std::ptrdiff_t last_separator;
  std::string parent;
  std::string name;
  std::string trimmed;
};

// "\x81\x5c" is one GBK character whose trail byte is a backslash.
const PathCase kPathCases[] = {
    {"plain", "D:\\data\\x", &kGbk, 7, "D:\\data", "x", "D:\\data\\x"},
    {"trailing", "D:\\out\\", &kGbk, 6, "D:\\out", "", "D:\\out"},
    {"three trailing", "D:\\out\\\\\\", &kGbk, 8, "D:\\out\\\\", "", "D:\\out"},
    {"root", "D:\\", &kGbk, 2, "D:", "", "D:"},
    {"no separator", "a.txt", &kGbk, -1, "", "a.txt", "a.txt"},
    {"empty", "", &kGbk, -1, "", "", ""},
    {"only separators", "\\\\", &kGbk, 1, "\\", "", ""},
    {"slash is a name byte", "in/a.txt", &kGbk, -1, "", "in/a.txt", "in/a.txt"},
    {"slash separates", "in/a.txt", &kSingle, 2, "in", "a.txt", "in/a.txt"},
    {"mixed trailing", "out/\\/", &kSingle, 5, "out/\\", "", "out"},
    {"trail byte 0x5c", "a\\\x81\x5c", &kGbk, 1, "a", "\x81\x5c",
     "a\\\x81\x5c"},
    {"trail byte 0x5c single-byte", "a\\\x81\x5c", &kSingle, 3, "a\\\x81", "",
     "a\\\x81"},
    {"trail byte then separator", "\x81\x5c\\", &kGbk, 2, "\x81\x5c", "",
     "\x81\x5c"},
    {"lone lead byte at the end", "a\\\x81", &kGbk, 1, "a", "\x81", "a\\\x81"},
    {"lead byte before separator", "\x81\\\\", &kGbk, 2, "\x81\\", "",
     "\x81\\"},
};

class PathTextTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathTextTest, SplitsAndTrimsAsTheRulesSay) {
  const PathCase& c = GetParam();
  EXPECT_EQ(tw::LastSeparator(c.text, *c.rules), c.last_separator);
  EXPECT_EQ(tw::ParentOf(c.text, *c.rules), c.parent);
  EXPECT_EQ(tw::NameOf(c.text, *c.rules), c.name);
  EXPECT_EQ(tw::TrimTrailingSeparators(c.text, *c.rules), c.trimmed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathTextTest, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& param) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so spaces in a label become underscores. Labels have to stay distinct
                           // after that change. The cast matters because isalnum is undefined for
                           // negative values.
                           std::string name = param.param.label;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

TEST(PathTextTest, LoneLeadByteNeverStepsOverTheEnd) {
  // The view ends on a lead byte; the byte behind it must not be read as its
  // trail, even though it is a backslash.
  const std::string text = "ab\x81\\";
  const std::string_view cut(text.data(), 3);
  EXPECT_EQ(tw::LastSeparator(cut, kGbk), -1);
  // A lead byte without a trail is kept as part of the name, so trimming changes nothing.
  EXPECT_EQ(tw::TrimTrailingSeparators(cut, kGbk), cut);
}

TEST(PathTextTest, JoinsTrimmedFolderAndNameWithOneBackslash) {
  EXPECT_EQ(tw::JoinTrimmed("D:\\out", "x.txt", kGbk), "D:\\out\\x.txt");
  EXPECT_EQ(tw::JoinTrimmed("D:\\out\\\\", "x.txt", kGbk), "D:\\out\\x.txt");
  EXPECT_EQ(tw::JoinTrimmed("D:\\", "a.txt", kGbk), "D:\\a.txt");
  // An empty folder still gets its backslash, so the result begins with a separator and is not a
  // plain relative name.
  EXPECT_EQ(tw::JoinTrimmed("", "a.txt", kGbk), "\\a.txt");
  // JoinPath does not trim: a folder that ends in a backslash gives two in a row. MoveSubfolders
  // shows the same doubled separator for such a destination.
  EXPECT_EQ(tw::JoinPath("E:\\dst\\", "pics"), "E:\\dst\\\\pics");
}

}  // namespace
