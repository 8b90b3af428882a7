// The terminal box and the conversion of its GBK texts: a child on a
// pseudo-terminal of its own answers each box as a user would.
#include "platform/posix/posix_prompt.h"
#include "platform/posix/posix_system_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_charset_conversion.h"
#include "platform/posix/posix_write_all.h"
#include "support/expected_texts.h"
#include "unit/posix_world.h"

namespace tw {
namespace {

using posix_test::AnswerWithin;
using posix_test::Clock;
using posix_test::kPatience;
using posix_test::MillisecondsLeft;
using posix_test::Quoted;

// "提示信息" (prompt information) in GBK and in UTF-8.
constexpr const char* kGbkCaption = tw_test::kCaption;
constexpr const char* kUtf8Caption =
    "\xe6\x8f\x90\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf";
// "测试" (test) in GBK and in UTF-8.
constexpr const char* kGbkTest = "\xb2\xe2\xca\xd4";
constexpr const char* kUtf8Test = "\xe6\xb5\x8b\xe8\xaf\x95";

struct ConvertCase {
  const char* label;
  const char* gbk;
  const char* charset;
  const char* shown;
};

void PrintTo(const ConvertCase& c, std::ostream* out) { *out << c.label; }

const ConvertCase kConvertCases[] = {
    {"ToUtf8", kGbkCaption, "UTF-8", kUtf8Caption},
    {"MixedToUtf8", "[\xb2\xe2\xca\xd4] ok", "UTF-8",
     "[\xe6\xb5\x8b\xe8\xaf\x95] ok"},
    {"AsciiStaysAscii", "Go on?", "ANSI_X3.4-1968", "Go on?"},
    {"MissingCharactersBecomeQuestionMarks", "a\xb2\xe2\xca\xd4z",
     "ANSI_X3.4-1968", "a??z"},
    {"GbkTerminalGetsTheBytes", kGbkCaption, "GBK", kGbkCaption},
    {"Gb18030TerminalGetsTheBytes", kGbkCaption, "GB18030", kGbkCaption},
    {"UnknownCharsetGetsTheBytes", kGbkCaption, "TW-NO-SUCH-CHARSET",
     kGbkCaption},
    {"NoCharsetGetsTheBytes", kGbkCaption, "", kGbkCaption},
    {"BrokenCharacterBecomesQuestionMark", "ab\x81", "UTF-8", "ab?"},
    {"Empty", "", "UTF-8", ""},
};

class ConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, ConvertsFromGbk) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(posix::ConvertFromGbk(c.gbk, c.charset), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertTest, ::testing::ValuesIn(kConvertCases),
                         [](const auto& param) { return param.param.label; });

// ---- The terminal box -----------------------------------------------------

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

struct Session {
  bool ended = false;  // the child exited on its own before the deadline
  int answer = -1;
  std::string output;
};

// Runs child on a new terminal of its own, typing each reply once the
// prompt has been shown once more, and reads the terminal until the child
// is gone. With `signal_keys`, Ctrl-C sends SIGINT there as usual.
Session RunOnTerminal(const std::function<int()>& child,
                      std::string_view prompt,
                      const std::vector<std::string>& replies,
                      bool signal_keys = false) {
  struct termios settings {};
  settings.c_iflag = ICRNL;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_cflag = CS8 | CREAD;
  settings.c_lflag = ICANON;  // no echo: the output is the box's alone
  if (signal_keys) settings.c_lflag |= ISIG;
  settings.c_cc[VINTR] = 3;
  settings.c_cc[VEOF] = 4;
  settings.c_cc[VMIN] = 1;
  cfsetispeed(&settings, B38400);
  cfsetospeed(&settings, B38400);

  Session session;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, &settings, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << errno;
    return session;
  }
  if (pid == 0) ::_exit(child());

  const Clock::time_point deadline = Clock::now() + kPatience;
  bool open = true;
  const auto read_until = [&](const std::function<bool()>& enough) {
    while (open && !enough()) {
      const int left = MillisecondsLeft(deadline);
      if (left == 0) return false;
      struct pollfd ready = {master, POLLIN, 0};
      const int polled = ::poll(&ready, 1, left);
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return false;
      char buffer[512];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        session.output.append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        open = false;  // EIO: the child's side of the terminal is closed
      }
    }
    return enough();
  };
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (!read_until([&] { return Count(session.output, prompt) > i; })) break;
    posix::WriteAll(master, replies[i].data(), replies[i].size());
  }
  read_until([] { return false; });
  if (open) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  session.ended = !open && WIFEXITED(status);
  if (session.ended) session.answer = WEXITSTATUS(status);
  return session;
}

constexpr const char* kOkCancelLine = "[O]K / [C]ancel (Enter = OK): ";
constexpr const char* kYesNoLine = "[Y]es / [N]o (Enter = Yes): ";

struct PromptCase {
  const char* label;
  unsigned style;
  const char* caption;
  const char* text;
  const char* charset;  // null: through NativeUser() and its charset
  const char* shown_caption;
  const char* shown_text;
  std::vector<std::string> replies;
  int answer;
  // What the texts mean, for a charset that cannot show them.
  const char* caption_meaning = nullptr;
  const char* text_meaning = nullptr;
};

void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.label; }

// One key answers, without Enter after it; Enter alone is the first button.
const PromptCase kPromptCases[] = {
    {"EnterIsOk",
     box::kOkCancel,
     kGbkCaption,
     "Go on?",
     "UTF-8",
     kUtf8Caption,
     "Go on?",
     {"\r"},
     box::kOk},
    {"OIsOk",
     box::kOkCancel,
     kGbkCaption,
     "Go on?",
     "UTF-8",
     kUtf8Caption,
     "Go on?",
     {"O"},
     box::kOk},
    {"CIsCancel",
     box::kOkCancel,
     kGbkCaption,
     "Go on?",
     "UTF-8",
     kUtf8Caption,
     "Go on?",
     {"c"},
     box::kCancel},
    // The first key of a word answers; the rest is not left for the shell.
    {"WordCancelIsCancel",
     box::kOkCancel,
     kGbkCaption,
     "Go on?",
     "UTF-8",
     kUtf8Caption,
     "Go on?",
     {"Cancel\r"},
     box::kCancel},
    {"OtherKeyAsksAgain",
     box::kOkCancel,
     kGbkCaption,
     "Go on?",
     "UTF-8",
     kUtf8Caption,
     "Go on?",
     {"x", "y", "c"},
     box::kCancel},
    {"EnterIsYes",
     box::kYesNo,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"\r"},
     box::kYes},
    {"YIsYes",
     box::kYesNo,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"Y"},
     box::kYes},
    {"NIsNo",
     box::kYesNo,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"n"},
     box::kNo},
    {"OkKeyAsksAgainInYesNo",
     box::kYesNo,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"o", "n"},
     box::kNo},
    {"EndOfInputIsNoBox",
     box::kYesNo,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"\x04"},
     box::kNoBox},
    {"GbkTerminalGetsTheBytes",
     box::kOkCancel,
     kGbkCaption,
     kGbkTest,
     "GBK",
     kGbkCaption,
     kGbkTest,
     {"\r"},
     box::kOk},
    {"ThroughThePlatform",
     box::kYesNo,
     "Box",
     "Continue?",
     nullptr,
     "Box",
     "Continue?",
     {"n"},
     box::kNo},
    // A charset without Chinese (LC_ALL=C) shows what the texts mean.
    {"PlainCharsetShowsTheMeanings",
     box::kOkCancel,
     kGbkCaption,
     kGbkTest,
     "ANSI_X3.4-1968",
     "information",
     "test",
     {"c"},
     box::kCancel,
     "information",
     "test"},
    {"MeaningsOnlyWhereNeeded",
     box::kOkCancel,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"o"},
     box::kOk,
     "information",
     "test"},
    {"NoMeaningKeepsTheQuestionMarks",
     box::kOkCancel,
     kGbkCaption,
     kGbkTest,
     "ANSI_X3.4-1968",
     "????",
     "??",
     {"o"},
     box::kOk},
};

class PromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptTest, AsksOnTheTerminal) {
  const PromptCase& c = GetParam();
  const std::string prompt =
      c.style == box::kYesNo ? kYesNoLine : kOkCancelLine;
  const Session session = RunOnTerminal(
      [&c] {
        return c.charset == nullptr
                   ? NativeUser().ShowBox(c.text, c.caption, c.style)
                   : posix::ShowTerminalBox(
                         {c.caption, c.text, c.caption_meaning, c.text_meaning},
                         c.style, c.charset);
      },
      prompt, c.replies);
  ASSERT_TRUE(session.ended) << "no answer in time; the terminal showed:\n"
                             << session.output;
  EXPECT_EQ(session.answer, c.answer);
  const std::string question = std::string("\r\n[") + c.shown_caption + "] " +
                               c.shown_text + "\r\n" + prompt;
  EXPECT_EQ(session.output.substr(0, question.size()), question);
  EXPECT_EQ(Count(session.output, prompt), c.replies.size());
}

INSTANTIATE_TEST_SUITE_P(Table, PromptTest, ::testing::ValuesIn(kPromptCases),
                         [](const auto& param) { return param.param.label; });

// The single keys are the prompt's alone: the terminal takes lines and
// echoes again once it has answered.
TEST(PosixPlatformTest, PromptGivesTheTerminalItsSettingsBack) {
  constexpr int kChanged = 99;
  const Session session = RunOnTerminal(
      [] {
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        struct termios before {};
        struct termios after {};
        if (tty < 0 || ::tcgetattr(tty, &before) != 0) return kChanged;
        const int answer = posix::ShowTerminalBox(
            {"Box", "Continue?", nullptr, nullptr}, box::kYesNo, "UTF-8");
        if (::tcgetattr(tty, &after) != 0 || after.c_lflag != before.c_lflag ||
            after.c_cc[VMIN] != before.c_cc[VMIN] ||
            after.c_cc[VTIME] != before.c_cc[VTIME])
          return kChanged;
        return answer;
      },
      kYesNoLine, {"y"});
  ASSERT_TRUE(session.ended) << session.output;
  EXPECT_EQ(session.answer, box::kYes);
}

// Ctrl-C at the prompt: the signal comes once the terminal has its own
// settings back, and a host that catches it gets the call back (no box).
volatile sig_atomic_t interrupted = 0;

TEST(PosixPlatformTest, InterruptAtThePromptComesWithTheTerminalGivenBack) {
  constexpr int kWrong = 99;
  const Session session = RunOnTerminal(
      [] {
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        struct termios before {};
        if (tty < 0 || ::tcgetattr(tty, &before) != 0) return kWrong;
        struct sigaction caught {};
        caught.sa_handler = [](int) {
          struct termios now {};
          // The settings as the signal finds them.
          const int tty_now = ::open("/dev/tty", O_RDWR | O_NOCTTY);
          interrupted =
              ::tcgetattr(tty_now, &now) == 0 &&
                      (now.c_lflag & (ICANON | ISIG)) == (ICANON | ISIG)
                  ? 1
                  : 2;
          ::close(tty_now);
        };
        ::sigaction(SIGINT, &caught, nullptr);
        const int answer = posix::ShowTerminalBox(
            {"Box", "Continue?", nullptr, nullptr}, box::kOkCancel, "UTF-8");
        return interrupted == 1 ? answer : kWrong;
      },
      kOkCancelLine, {"\x03"}, true);
  ASSERT_TRUE(session.ended) << session.output;
  EXPECT_EQ(session.answer, box::kNoBox);
}

TEST(PosixPlatformTest, PromptWithoutATerminalIsNoBox) {
  const std::optional<int> answer = AnswerWithin([] {
    ::setsid();  // a new session has no controlling terminal
    // Standard input and output that would answer, for a box that wrongly
    // asked there.
    int typed[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, typed) != 0 ||
        ::write(typed[1], "o\n", 2) != 2 || ::dup2(typed[0], 0) != 0 ||
        ::dup2(typed[0], 1) != 1)
      return -1;
    return NativeUser().ShowBox("Continue?", "Box", box::kOkCancel);
  });
  ASSERT_TRUE(answer.has_value())
      << "the box waited for a terminal it cannot have";
  EXPECT_EQ(*answer, box::kNoBox);
}

// Each call the prompt makes on the terminal, failed: the question is not
// asked where the terminal cannot be opened, written to or set to single
// keys, a key that cannot be read is no answer, and a terminal that keeps
// its lines answers by line. Whatever failed, the terminal keeps its own
// settings.
bool row_reached = false;  // in the child that runs the box

int Refused(int error) {
  row_reached = true;
  errno = error;
  return -1;
}

struct TerminalFault {
  const char* row;
  void (*fail)(posix::SystemCalls& calls);
  std::vector<std::string> replies;
  int answer;
  bool question_shown;
  std::size_t prompts;
};

const TerminalFault kTerminalFaults[] = {
    {"open",
     [](posix::SystemCalls& calls) {
       calls.open = [](const char*, int, mode_t) { return Refused(ENXIO); };
     },
     {},
     box::kNoBox,
     false,
     0},
    {"write",
     [](posix::SystemCalls& calls) {
       calls.write = [](int, const void*, std::size_t) -> ssize_t {
         return Refused(EIO);
       };
     },
     {},
     box::kNoBox,
     false,
     0},
    {"tcgetattr",
     [](posix::SystemCalls& calls) {
       calls.tcgetattr = [](int, struct termios*) { return Refused(EIO); };
     },
     {},
     box::kNoBox,
     true,
     0},
    {"read",
     [](posix::SystemCalls& calls) {
       calls.read = [](int, void*, std::size_t) -> ssize_t {
         return Refused(EIO);
       };
     },
     {},
     box::kNoBox,
     true,
     1},
    {"tcsetattr",
     [](posix::SystemCalls& calls) {
       calls.tcsetattr = [](int, int, const struct termios*) {
         return Refused(EIO);
       };
     },
     {"y\r"},
     box::kYes,
     true,
     1},
};

class TerminalFaultTest : public ::testing::TestWithParam<TerminalFault> {};

TEST_P(TerminalFaultTest, AFailedCallIsNoBoxAndLeavesTheTerminalAsItWas) {
  constexpr int kChanged = 99;
  constexpr int kRowNotReached = 98;
  const TerminalFault& c = GetParam();
  const Session session = RunOnTerminal(
      [&c] {
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        struct termios before {};
        struct termios after {};
        if (tty < 0 || ::tcgetattr(tty, &before) != 0) return kChanged;
        c.fail(posix::ActiveSystemCalls());
        const int answer = posix::ShowTerminalBox(
            {"Box", "Continue?", nullptr, nullptr}, box::kYesNo, "UTF-8");
        if (::tcgetattr(tty, &after) != 0 || after.c_lflag != before.c_lflag)
          return kChanged;
        return row_reached ? answer : kRowNotReached;
      },
      kYesNoLine, c.replies);
  ASSERT_TRUE(session.ended) << session.output;
  EXPECT_EQ(session.answer, c.answer) << Quoted(session.output);
  EXPECT_EQ(session.output.find("[Box] Continue?") != std::string::npos,
            c.question_shown)
      << Quoted(session.output);
  EXPECT_EQ(Count(session.output, kYesNoLine), c.prompts)
      << Quoted(session.output);
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalFaultTest,
                         ::testing::ValuesIn(kTerminalFaults),
                         [](const auto& param) { return param.param.row; });

// On a terminal someone can answer; where isatty fails, no one.
TEST(PosixPlatformTest, SomeoneCanAnswerOnlyWhereTheTerminalSaysSo) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "isatty failed" : "isatty as the system answers");
    const Session session = RunOnTerminal(
        [fail] {
          if (fail)
            posix::ActiveSystemCalls().isatty = [](int) {
              errno = ENOTTY;
              return 0;
            };
          return NativeUser().SomeoneCanAnswer() ? 1 : 0;
        },
        kYesNoLine, {});
    ASSERT_TRUE(session.ended) << session.output;
    EXPECT_EQ(session.answer, fail ? 0 : 1);
  }
}

}  // namespace
}  // namespace tw
