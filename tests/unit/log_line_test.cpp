/*
 * Checks the text form of log lines mainly by round trip: a record is written as text, parsed into
 * a fresh record and compared field by field, and many rows also fix the exact text. Succeeded and
 * Failed build the call records that CallCases keeps in one table. Malformed texts and lines of
 * the wrong kind must be refused by the parsers. A stamp goes in front of such a line, and
 * ParseStamped takes it off again, leaving the line itself as text.
 */
#include "core/log_line.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace {

using tw::CallLine;
using tw::CopySide;

// One record and its expected spelling. An empty text means that the spelling is not checked for
// this row, only the round trip.
struct CallCase {
  const char* label;
  CallLine line;
  // The text as a reader of the log finds it.
  std::string text;
};

// The arguments are text that is already quoted and goes between the parentheses as it stands:
// "made" with its quotes gives DoCreateFolder("made") = 1. The fields of a failure keep their
// defaults.
CallLine Succeeded(std::string export_name, std::string arguments) {
  CallLine line;
  line.export_name = std::move(export_name);
  line.arguments = std::move(arguments);
  line.succeeded = true;
  return line;
}

// Export name and arguments are fixed, so rows built here differ only in what follows "= 0". An
// empty path2 and the side kUnknown leave their fields out of the text altogether.
CallLine Failed(std::string step, std::string path, std::string path2,
                CopySide side, tw::Win32Error win32, int native,
                std::string message) {
  CallLine line = Succeeded("DoMoveFile", "\"b\", \"a\", 0");
  line.succeeded = false;
  line.step = std::move(step);
  line.path = std::move(path);
  line.path2 = std::move(path2);
  line.side = side;
  line.cause = {win32, native};
  line.message = std::move(message);
  return line;
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Escaping works byte by byte and knows nothing of GBK: the bytes D5 5C 5C 0A of a path
// become \xd5, four backslashes and \x0a.
const std::vector<CallCase>& CallCases() {
  // The literal with \x7f is split before the "b" because a hex escape takes in all hex digits
  // that follow. In the last row 0x80070005 read as an int gives -2147024891, so the parser has to
  // accept a minus sign. The row with "forged" depends on the quotes inside a path being escaped;
  // unescaped, they would end the path and start a second field.
  static const std::vector<CallCase> cases = {
      {"success", Succeeded("DoCreateFolder", "\"made\""),
       "DoCreateFolder(\"made\") = 1"},
      {"success without arguments", Succeeded("DoCheckPath", ""),
       "DoCheckPath() = 1"},
      {"a copy's failure with both paths and its side",
       Failed("copy", "a", "b", CopySide::kSourceMissing,
              tw::win32_error::kFileNotFound, 2, "No such file or directory"),
       "DoMoveFile(\"b\", \"a\", 0) = 0 step=copy path=\"a\" path2=\"b\" "
       "side=source-missing win32=2 native=2 \"No such file or directory\""},
      {"one path and no side",
       Failed("create-folder", "x\\y", "", CopySide::kUnknown,
              tw::win32_error::kPathNotFound, 2, "gone"),
       "DoMoveFile(\"b\", \"a\", 0) = 0 step=create-folder path=\"x\\\\y\" "
       "win32=3 native=2 \"gone\""},
      {"quotes, GBK with a trail byte 0x5C and control bytes in the paths",
       Failed("copy", "say \"hi\"", "\xD5\\\x5C\n\x1B[2J", CopySide::kTarget,
              tw::win32_error::kAccessDenied, 13, "Permission denied"),
       "DoMoveFile(\"b\", \"a\", 0) = 0 step=copy path=\"say \\\"hi\\\"\" "
       "path2=\"\\xd5\\\\\\\\\\x0a\\x1b[2J\" side=target win32=5 native=13 "
       "\"Permission denied\""},
      {"DEL, which a terminal may take for a backspace, and the last byte",
       Failed("copy",
              "a\x7f"
              "b\xff",
              "", CopySide::kUnknown, tw::win32_error::kAccessDenied, 13,
              "\x7f"),
       "DoMoveFile(\"b\", \"a\", 0) = 0 step=copy path=\"a\\x7fb\\xff\" "
       "win32=5 native=13 \"\\x7f\""},
      {"a path that spells the fields of a failure",
       Failed("copy", "a\" path2=\"forged", ") = 0 step=x path=\"y\"",
              CopySide::kUnknown, tw::win32_error::kDiskFull, 28,
              "No space left on device"),
       ""},
      {"a native number beyond 31 bits, as a Windows error read as an int",
       Failed("search", "*.txt", "", CopySide::kUnknown, tw::Win32Error{1223},
              -2147024891, ""),
       ""},
  };
  return cases;
}

// Every field of a line, to compare a line read back with the one written.
auto Fields(const CallLine& line) {
  // The tuple holds references, so the line has to outlive it. A field added to CallLine but not
  // here would drop out of the round-trip check unnoticed.
  return std::tie(line.export_name, line.arguments, line.succeeded, line.step,
                  line.path, line.path2, line.side, line.cause.win32,
                  line.cause.native, line.message);
}

// The same comparison for notices, with the same need to list new fields by hand.
auto Fields(const tw::NoticeLine& line) {
  return std::tie(line.export_name, line.style, line.caption, line.text,
                  line.shown, line.answer);
}

TEST(LogLine, ACallLineReadsBackAsItWasWritten) {
  for (const CallCase& row : CallCases()) {
    SCOPED_TRACE(row.label);
    const std::string text = tw::CallLineText(row.line);
    if (!row.text.empty()) {
      EXPECT_EQ(text, row.text);
    }
    // A fresh record for each row: a field left out of the text has to come back as its default,
    // not as a value from the row before.
    CallLine parsed;
    ASSERT_TRUE(tw::ParseCallLine(text, &parsed)) << text;
    EXPECT_EQ(Fields(parsed), Fields(row.line));
  }
}

// The first argument contains ") = 0 step=copy" within its quotes. A parser that stopped at the
// first closing parenthesis would report a failure at step "copy"; it has to pass over quoted
// text, including the escaped quotes in it.
TEST(LogLine, ArgumentsThatSpellAnAnswerAreArgumentsStill) {
  const CallLine made =
      Succeeded("DoCopyFile", "\"t) = 0 step=copy path=\\\"x\\\"\", \"s\"");
  CallLine parsed;
  ASSERT_TRUE(tw::ParseCallLine(tw::CallLineText(made), &parsed));
  EXPECT_TRUE(parsed.succeeded);
  EXPECT_EQ(parsed.arguments, made.arguments);
  EXPECT_EQ(parsed.step, "");
}

TEST(LogLine, WhatIsNoCallLineIsRefused) {
  // Each text breaks the form in one place. Among the rules: the answer is 0 or 1, nothing follows
  // a 1, a failure ends with a quoted message, a step is not empty, and \x takes two digits, so
  // \x4 before a quote is refused.
  const char* const texts[] = {
      "",
      "DoCreateFolder(\"a\")",
      "DoCreateFolder(\"a\") = 2",
      "DoCreateFolder(\"a\") = 1 and more",
      "DoCreateFolder(\"a) = 1",
      "Do Create(\"a\") = 1",
      "DoMoveFile() = 0 step=copy path=\"a\" win32=2 native=2",
      "DoMoveFile() = 0 step=copy path=\"a\" win32=x native=2 \"m\"",
      "DoMoveFile() = 0 step=copy path=\"a\\q\" win32=2 native=2 \"m\"",
      "DoMoveFile() = 0 step=copy path=\"a\\x4\" win32=2 native=2 \"m\"",
      "DoMoveFile() = 0 step= path=\"a\" win32=2 native=2 \"m\"",
      // A second path whose quotes are missing or broken.
      "DoMoveFile() = 0 step=copy path=\"a\" path2= win32=2 native=2 \"m\"",
      "DoMoveFile() = 0 step=copy path=\"a\" path2=b win32=2 native=2 \"m\"",
      "DoMoveFile() = 0 step=copy path=\"a\" path2=\"b\\q\" win32=2 native=2 "
      "\"m\"",
      "notice DoMoveFile style=4 caption=\"c\" text=\"t\" shown=box "
      "answer=Yes",
  };
  for (const char* text : texts) {
    CallLine parsed;
    EXPECT_FALSE(tw::ParseCallLine(text, &parsed)) << text;
  }
}

TEST(LogLine, ANoticeLineReadsBackAsItWasWritten) {
  const tw::NoticeLine made{"DoMoveMultiFile", 4,        "\xCC\xE1\xCA\xBE",
                            "\xD5\\ \"q\"",    "stderr", "Yes"};
  const std::string text = tw::NoticeLineText(made);
  // Bytes outside ASCII are written as lowercase hex, so the four caption bytes come out as
  // \xcc\xe1\xca\xbe. The names shown and answer stand without quotes.
  EXPECT_EQ(text,
            "notice DoMoveMultiFile style=4 caption=\"\\xcc\\xe1\\xca\\xbe\" "
            "text=\"\\xd5\\\\ \\\"q\\\"\" shown=stderr answer=Yes");
  tw::NoticeLine parsed;
  ASSERT_TRUE(tw::ParseNoticeLine(text, &parsed));
  EXPECT_EQ(Fields(parsed), Fields(made));
  // The two kinds of line must not be taken for one another; the last text refused in the test
  // above is the opposite case.
  EXPECT_FALSE(tw::ParseNoticeLine("DoCheckPath(0) = 1", &parsed));
}

// The stamp and the line are joined by one space. The text part comes back unparsed, so
// ParseStamped does not have to know which kind of line it carries.
TEST(LogLine, AStampedLineTellsItsProcessThreadAndText) {
  const std::string line = tw::Stamped(
      "2026-01-02T03:04:05.678Z pid=41 tid=4242", "DoCheckPath(0) = 1");
  EXPECT_EQ(line,
            "2026-01-02T03:04:05.678Z pid=41 tid=4242 DoCheckPath(0) = 1");
  tw::StampedLine parts;
  ASSERT_TRUE(tw::ParseStamped(line, &parts));
  EXPECT_EQ(parts.when, "2026-01-02T03:04:05.678Z");
  EXPECT_EQ(parts.pid, 41u);
  EXPECT_EQ(parts.tid, 4242u);
  EXPECT_EQ(parts.text, "DoCheckPath(0) = 1");
  // A stamp without its tid is refused, and so is a line without a stamp; neither is taken as bare
  // text.
  EXPECT_FALSE(tw::ParseStamped("2026-01-02T03:04:05.678Z pid=41 x", &parts));
  EXPECT_FALSE(tw::ParseStamped("DoCheckPath(0) = 1", &parts));
}

}  // namespace
