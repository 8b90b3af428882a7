// How the POSIX backend reads path texts: pattern matching, separators, the
// charset of the environment and its double-byte rules.
#include "platform/posix/posix_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix/posix_path_text.h"
#include "unit/posix_world.h"

namespace tw {
namespace {

using posix_test::Quoted;

using posix::ByteRules;

// The flag decides whether lead bytes exist at all: with false no byte is one, with true 0x81 to
// 0xFE are. Separators are the same either way. RulesSeparateOnBothSlashes checks both objects,
// and the tables below rely on them.
const ByteRules kSingleByte(false);
const ByteRules kDoubleByte(true);

// ---- Text -----------------------------------------------------------------

struct MatchCase {
  const char* name;
  const char* pattern;
  // Picks kDoubleByte or kSingleByte for the row, so the same bytes can appear twice with opposite
  // answers.
  bool double_byte;
  bool matches;
};

// Case counts, and a pattern has to cover the whole name: "*.b" does not match "a.b.c". Dots are
// looser, since "*.*" and "README." both match a name without a dot, yet "a." does not match "ab".
// For "abcbc" against "*bc" the star has to give up its first try: taking only "a" leaves "bc"
// unmatched at the end, so it must grow to "abc".
const MatchCase kMatchCases[] = {
    {"README", "*.*", false, true},
    {"README", "*", false, true},
    {"README", "README", false, true},
    {"README", "readme", false, false},
    {"README", "README.", false, true},
    {"README", "README.*", false, true},
    {"README", "READ", false, false},
    {"README", "READ?", false, false},
    {"README", "READ??", false, true},
    {"README", "*.", false, true},
    {"a.txt", "*.txt", false, true},
    {"a.TXT", "*.txt", false, false},
    {"a.txt", "a.*", false, true},
    {"a.b.c", "*.c", false, true},
    {"a.b.c", "*.b", false, false},
    {"a.b.c", "*.b.*", false, true},
    {"ab", "a.", false, false},
    {"ab", "?", false, false},
    {"a", "?", false, true},
    {"abcbc", "*bc", false, true},
    {"abc", "a*b", false, false},
    {"abc", "a*c", false, true},
    {"abc", "a**c", false, true},
    {"abc", "*?", false, true},
    {"abc", "abc?", false, false},
    {"abc", "abc*", false, true},
    {".", "*.*", false, true},
    {"..", "*.*", false, true},
    // One GBK character is one '?' under the double-byte rules and two
    // under single-byte ones.
    {"\x81\x5C", "?", true, true},
    {"\x81\x5C", "?", false, false},
    {"\x81\x5C", "??", false, true},
    {"\x81\x5C", "??", true, false},
    {"\xb2\xe2\xca\xd4.txt", "??.txt", true, true},
    {"\xb2\xe2\xca\xd4.txt", "????.txt", false, true},
    {"\xb2\xe2\xca\xd4.txt", "\xb2\xe2*", true, true},
    // The trail byte of one character and the lead byte of the next do not
    // make a character of their own.
    {"\xb2\xe2\xca\xd4", "?\xe2\xca?", true, false},
    {"\xb2\xe2\xca\xd4", "?\xe2\xca?", false, true},
};

// GoogleTest finds this overload through the argument's namespace and uses it to show a failing
// parameter. Without it the struct would be printed as raw bytes, mostly pointer values.
void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << Quoted(c.name) << " against " << Quoted(c.pattern) << ", "
       << (c.double_byte ? "double" : "single") << "-byte rules";
}

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, Matches) {
  const MatchCase& c = GetParam();
  // Both constants outlive the test and have the same type, so the reference binds straight to the
  // chosen one and calls go through the TextRules interface.
  const TextRules& rules = c.double_byte ? kDoubleByte : kSingleByte;
  EXPECT_EQ(posix::MatchesPattern(c.name, c.pattern, rules), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Table, MatchTest, ::testing::ValuesIn(kMatchCases));

struct ConversionCase {
  const char* path;
  bool double_byte;
  const char* posix;
};

// Each backslash that is not a trail byte becomes one slash, and runs are not collapsed, so a
// leading pair stays a pair. In "\xb2\xe2\\\xca\xd4" the byte 0xE2 is itself in the lead range: a
// scan that did not step over whole characters would pair it with the backslash and miss the
// separator. A lead byte at the very end, as in "x\\\x81", has no trail byte and is kept as it is.
const ConversionCase kConversionCases[] = {
    {"a\\b/c", false, "a/b/c"},
    {"a\\b/c", true, "a/b/c"},
    {"\\\\server\\share", false, "//server/share"},
    // "\x81\x5C" is one GBK character whose trail byte is a backslash.
    {"a\\\x81\x5C\\b", true, "a/\x81\x5C/b"},
    {"a\\\x81\x5C\\b", false, "a/\x81//b"},
    {"\x81\x5C\x81\x5C", true, "\x81\x5C\x81\x5C"},
    {"x\\\x81", true, "x/\x81"},
    {"\xb2\xe2\\\xca\xd4", true, "\xb2\xe2/\xca\xd4"},
    {"", true, ""},
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
  *out << Quoted(c.path) << ", " << (c.double_byte ? "double" : "single")
       << "-byte rules";
}

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, TurnsSeparatorsIntoSlashes) {
  const ConversionCase& c = GetParam();
  EXPECT_EQ(
      posix::ToPosixPath(c.path, c.double_byte ? kDoubleByte : kSingleByte),
      c.posix);
}

INSTANTIATE_TEST_SUITE_P(Table, ConversionTest,
                         ::testing::ValuesIn(kConversionCases));

TEST(PosixPlatformTest, RulesSeparateOnBothSlashes) {
  // The casts give the braced list a single element type. The addresses are of different classes,
  // and the type of the list could not be deduced without them.
  for (const TextRules* rules :
       {static_cast<const TextRules*>(&kSingleByte),
        static_cast<const TextRules*>(&kDoubleByte),
        static_cast<const TextRules*>(&NativeFileSystem())}) {
    EXPECT_TRUE(rules->IsSeparator('\\'));
    EXPECT_TRUE(rules->IsSeparator('/'));
    EXPECT_FALSE(rules->IsSeparator(':'));
    EXPECT_FALSE(rules->IsSeparator('\0'));
  }
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. It also makes a failure print the byte as a number.
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    EXPECT_FALSE(kSingleByte.IsLeadByte(b)) << byte;
    // Both edges are covered: 0x80 and 0xFF must be refused, 0x81 and 0xFE accepted.
    EXPECT_EQ(kDoubleByte.IsLeadByte(b), byte >= 0x81 && byte <= 0xFE) << byte;
  }
}

struct CharsetCase {
  const char* charset;
  bool gbk;
};

// Letter case is ignored, and EUC-CN is accepted with a hyphen, an underscore or nothing between
// its parts. The whole name has to fit, so "GBKX" is refused. BIG5 is refused although it is a
// double-byte charset too, because the question is about the GBK family and not about character
// width.
const CharsetCase kCharsetCases[] = {
    {"GBK", true},         {"gbk", true},    {"GB18030", true},
    {"gb18030", true},     {"GB2312", true}, {"EUC-CN", true},
    {"euccn", true},       {"EUC_CN", true}, {"CP936", true},
    {"UTF-8", false},      {"utf8", false},  {"ANSI_X3.4-1968", false},
    {"ISO-8859-1", false}, {"BIG5", false},  {"", false},
    {"GBKX", false},
};

void PrintTo(const CharsetCase& c, std::ostream* out) {
  *out << Quoted(c.charset);
}

class CharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetTest, TellsTheDoubleByteRules) {
  EXPECT_EQ(posix::IsGbkFamily(GetParam().charset), GetParam().gbk);
}

INSTANTIATE_TEST_SUITE_P(Table, CharsetTest,
                         ::testing::ValuesIn(kCharsetCases));

// The codeset is what stands between the dot and an optional "@" modifier, with its letter case
// kept: "zh_CN.gb18030@euro" gives "gb18030". Folding the case is left to IsGbkFamily.
TEST(PosixPlatformTest, CodesetOfLocaleName) {
  const std::pair<const char*, const char*> cases[] = {
      {"zh_CN.GBK", "GBK"},
      {"zh_CN.gb18030@euro", "gb18030"},
      {"en_US.UTF-8", "UTF-8"},
      {"C", ""},
      {"zh_CN", ""},
      {"sr_RS@latin", ""},
      {"C.UTF-8", "UTF-8"},
  };
  for (const auto& [name, codeset] : cases)
    EXPECT_EQ(posix::CodesetOfLocaleName(name), codeset) << name;
}

// "tw_ZZ" is a locale no system has, so its name is all there is to go by.
TEST(PosixPlatformTest, DetectCharsetTakesTheVariablesInOrder) {
  // The first three fields are in the order of precedence, which is also the argument order of
  // DetectCharset.
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* charset;
  };
  // With no variable set the C locale applies, whose charset glibc calls ANSI_X3.4-1968. In the
  // third row LC_ALL wins over two usable UTF-8 locales although its own locale does not exist, so
  // the answer is GBK, read from its name.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "ANSI_X3.4-1968"},
      {"C.UTF-8", nullptr, nullptr, "UTF-8"},
      {"tw_ZZ.GBK", "C.UTF-8", "C.UTF-8", "GBK"},
      {"", "tw_ZZ.GB18030@x", "C.UTF-8", "GB18030"},
      {nullptr, "", "tw_ZZ.EUC-CN", "EUC-CN"},
      {nullptr, nullptr, "tw_ZZ", ""},
      {"", "", "C.UTF-8", "UTF-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix::DetectCharset(c.lc_all, c.lc_ctype, c.lang), c.charset)
        << (c.lc_all ? c.lc_all : "(unset)") << " / "
        << (c.lc_ctype ? c.lc_ctype : "(unset)") << " / "
        << (c.lang ? c.lang : "(unset)");
  }
}

// The expected answer is worked out from the charset of the running process, so the test holds in
// whatever environment it is started. 0x81 and 0xFE, the ends of the lead range, follow that
// charset, while 0x80 and the backslash lie below the range and are refused under either rules.
TEST(PosixPlatformTest, ProcessRulesFollowTheProcessCharset) {
  const bool gbk = posix::IsGbkFamily(posix::ProcessCharset());
  EXPECT_EQ(NativeFileSystem().IsLeadByte(0x81), gbk);
  EXPECT_EQ(NativeFileSystem().IsLeadByte(0xFE), gbk);
  EXPECT_FALSE(NativeFileSystem().IsLeadByte(0x80));
  EXPECT_FALSE(NativeFileSystem().IsLeadByte('\\'));
}

}  // namespace
}  // namespace tw
