// The Windows tool's text on its way out: to a console through the wide
// call, converted from the ANSI code page (the system's messages and the
// paths are GBK there, which a console showing another code page garbles);
// to a file or a pipe as the ANSI bytes themselves.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "cli/system.h"
#include "cli/tool_runner.h"
#include "gtest/gtest.h"
#include "support/scratch.h"

namespace tw_test {
namespace {

// "找不到文件。", the system's message for a missing file, in GBK.
constexpr char kNotFoundGbk[] =
    "\xd5\xd2\xb2\xbb\xb5\xbd\xce\xc4\xbc\xfe\xa1\xa3";
constexpr wchar_t kNotFoundWide[] = L"\u627e\u4e0d\u5230\u6587\u4ef6\u3002";

bool CodePageIsGbk() { return GetACP() == 936; }

TEST(ConsoleText, AnsiTextBecomesTheWideTextAConsoleShows) {
  EXPECT_EQ(tarnwick_cli::WideFromAnsi("cannot stat 'a': "),
            L"cannot stat 'a': ");
  EXPECT_EQ(tarnwick_cli::WideFromAnsi(""), L"");
  if (!CodePageIsGbk()) GTEST_SKIP() << "needs the ANSI code page 936";
  EXPECT_EQ(tarnwick_cli::WideFromAnsi(std::string("x: ") + kNotFoundGbk),
            std::wstring(L"x: ") + kNotFoundWide);
}

std::string ReadAll(int fd) {
  std::string text;
  char chunk[256];
  int got = 0;
  while ((got = _read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, got);
  return text;
}

TEST(ConsoleText, AFileAndAPipeAreNoConsoleAndGetTheBytes) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(tarnwick_cli::IsConsole(file));
  tarnwick_cli::Write(file, kNotFoundGbk);
  std::fflush(file);
  std::rewind(file);
  char back[64] = {};
  const std::size_t got = std::fread(back, 1, sizeof back, file);
  EXPECT_EQ(std::string(back, got), kNotFoundGbk);
  std::fclose(file);

  int ends[2];
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
  std::FILE* pipe = _fdopen(ends[1], "wb");
  ASSERT_NE(pipe, nullptr);
  EXPECT_FALSE(tarnwick_cli::IsConsole(pipe));
  tarnwick_cli::Write(pipe, kNotFoundGbk);
  std::fclose(pipe);
  EXPECT_EQ(ReadAll(ends[0]), kNotFoundGbk);
  _close(ends[0]);
}

// A real console is seen end to end by tests/wine/console_line_test.sh.

// End to end through a pipe, as a script reads the tool: the system's
// message arrives as the ANSI code page's bytes, as the paths do.
TEST(ConsoleText, ThroughAPipeTheSystemsMessageIsTheAnsiBytes) {
  if (!CodePageIsGbk()) GTEST_SKIP() << "needs the ANSI code page 936";
  ScratchFolder folder;
  const ToolRun run =
      RunTool({"--notices=none", "copy", "nope.txt", "t.txt"}, folder.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("tarnwick: cannot stat 'nope.txt': ", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find("\xd5\xd2\xb2\xbb\xb5\xbd"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace tw_test
