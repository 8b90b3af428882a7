// Names as a failure's text quotes them: as GNU cp quotes them in a UTF-8
// locale, so that a shell reads each back as it is and no name moves a
// terminal's cursor; in a double-byte code page, its characters as they
// are. Natively, where cp is installed, each row is held to cp's own words.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>

#include "core/failure_text.h"

namespace {

// Code pages by their lead bytes: none where a character is read byte by
// byte (UTF-8 here), 0x81 to 0xFE in GBK. Quoting asks no separator.
class Rules final : public tw::TextRules {
 public:
  Rules(unsigned char first_lead, unsigned char last_lead)
      : first_lead_(first_lead), last_lead_(last_lead) {}
  bool IsLeadByte(unsigned char byte) const override {
    return byte >= first_lead_ && byte <= last_lead_;
  }
  bool IsSeparator(char) const override { return false; }

 private:
  unsigned char first_lead_;
  unsigned char last_lead_;
};

const Rules kUtf8(1, 0);
const Rules kGbk(0x81, 0xFE);

struct QuotingCase {
  const char* name;
  const char* quoted;
  bool as_cp;  // cp in a UTF-8 locale quotes it so
};

const QuotingCase kQuotingCases[] = {
    {"plain.txt", "'plain.txt'", true},
    {"a b", "'a b'", true},
    {"it's", "\"it's\"", true},
    {"it's $HOME", "'it'\\''s $HOME'", true},
    {"it's `x`", "'it'\\''s `x`'", true},
    {"it's \\", "'it'\\''s \\'", true},
    {"it's \"q\"", "'it'\\''s \"q\"'", true},
    // History expansion reads a ! inside double quotes.
    {"it's!", "'it'\\''s!'", true},
    {"a!b", "'a!b'", true},
    {"a\rb", "'a'$'\\r''b'", true},
    {"a\nb", "'a'$'\\n''b'", true},
    {"a\tb", "'a'$'\\t''b'", true},
    {"\x07\x08\x0b\x0c", "''$'\\a\\b\\v\\f'", true},
    {"e\x1b[2J", "'e'$'\\033''[2J'", true},
    {"a\x01", "'a'$'\\001'", true},
    {"a\x7f"
     "b",
     "'a'$'\\177''b'", true},
    {"x\x1b'y", "'x'$'\\033'\\''y'", true},
    // C1 controls, as UTF-8 spells them: U+009B is a terminal's CSI.
    {"a\xc2\x9b"
     "b",
     "'a'$'\\302\\233''b'", true},
    {"\xc2\x80", "''$'\\302\\200'", true},
    {"\xc2\x9f\n", "''$'\\302\\237\\n'", true},
    // Printable characters beyond ASCII, as they are.
    {"\xc2\xa0x", "'\xc2\xa0x'", true},
    {"\xe4\xb8\xad.txt", "'\xe4\xb8\xad.txt'", true},
    {"a\xc2", "'a\xc2'", false},
    // Not UTF-8: GBK bytes and a lone byte, as they are, where cp escapes
    // each byte: they are the name's own text in a code page a Windows
    // console shows, and none of them is a control byte on its own.
    {"\xd5\xc5", "'\xd5\xc5'", false},
    {"\xff", "'\xff'", false},
};

void PrintTo(const QuotingCase& c, std::ostream* out) {
  *out << tw::ShellQuoted(c.name, kUtf8);
}

class ShellQuotingTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(ShellQuotingTest, QuotesAsCpQuotes) {
  EXPECT_EQ(tw::ShellQuoted(GetParam().name, kUtf8), GetParam().quoted);
}

#ifndef _WIN32
// What cp in a UTF-8 locale says of the name as a source that is not
// there; "" where there is no cp to ask.
std::string CpQuoting(const std::string& name) {
  int said[2];
  if (::pipe(said) != 0) return "";
  const pid_t cp = ::fork();
  if (cp == 0) {
    ::dup2(said[1], 2);
    ::close(said[0]);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::execlp("cp", "cp", "--", name.c_str(), "/nonexistent/x",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(said[1]);
  std::string text;
  char buffer[512];
  ssize_t size;
  while ((size = ::read(said[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(size));
  ::close(said[0]);
  if (cp > 0) ::waitpid(cp, nullptr, 0);
  const std::string before = "cp: cannot stat ";
  const std::size_t start = text.find(before);
  const std::size_t end = text.rfind(": No such file or directory");
  if (start == std::string::npos || end == std::string::npos) return "";
  return text.substr(start + before.size(), end - start - before.size());
}

TEST_P(ShellQuotingTest, IsWhatCpSays) {
  const QuotingCase& c = GetParam();
  const std::string cp = CpQuoting(c.name);
  if (cp.empty()) GTEST_SKIP() << "no GNU cp to ask";
  if (c.as_cp)
    EXPECT_EQ(cp, c.quoted);
  else
    EXPECT_NE(cp, c.quoted);
}
#endif

INSTANTIATE_TEST_SUITE_P(Names, ShellQuotingTest,
                         ::testing::ValuesIn(kQuotingCases));

// In GBK, the bytes that spell a C1 control in UTF-8 are one character.
TEST(GbkQuotingTest, CharactersAreTheirText) {
  EXPECT_EQ(tw::ShellQuoted("\xc2\x9b\xd5\\", kGbk), "'\xc2\x9b\xd5\\'");
  EXPECT_EQ(tw::ShellQuoted("a\xc2\x80\n", kGbk), "'a\xc2\x80'$'\\n'");
}

}  // namespace
