// The box watcher against boxes shown by the platform's own means, without
// the library: MessageBoxA under Windows, and natively a prompt of the
// library's shape written to the controlling terminal.
#include "support/box_watcher.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "support/expected_texts.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <termios.h>

#include <cstdio>
#endif

namespace tw_test {
namespace {

const std::string kCaption = tw_test::kCaption;
const std::string kPathMissing = tw_test::kPathMissing;
const std::string kAskReadOnly = tw_test::kAskDeleteReadOnlyFile;

constexpr unsigned kOkCancel = 1;
constexpr unsigned kYesNo = 4;

const std::vector<Button> kOkCancelButtons = {Button::kOk, Button::kCancel};
const std::vector<Button> kYesNoButtons = {Button::kYes, Button::kNo};

#if defined(_WIN32)

std::int32_t ShowBox(const std::string& text, unsigned style,
                     const std::string& caption = kCaption) {
  return MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
}

#else

// What the native backend does: the texts in the terminal's charset (UTF-8
// when its locale cannot spell them), the prompt on the controlling
// terminal, and the answer read as one key.
std::string ForTerminal(const std::string& gbk) {
  std::string charset = "UTF-8";
  const locale_t wanted =
      newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (wanted != static_cast<locale_t>(0)) {
    charset = nl_langinfo_l(CODESET, wanted);
    freelocale(wanted);
  }
  for (const std::string& to : {charset, std::string("UTF-8")}) {
    const iconv_t converter = iconv_open(to.c_str(), "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1)) continue;
    std::string input = gbk;
    std::string output(gbk.size() * 4 + 16, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    const bool done = iconv(converter, &in, &in_left, &out, &out_left) !=
                          static_cast<std::size_t>(-1) &&
                      in_left == 0;
    iconv_close(converter);
    if (done) {
      output.resize(output.size() - out_left);
      return output;
    }
  }
  return gbk;
}

std::int32_t ShowBox(const std::string& text, unsigned style,
                     const std::string& caption = kCaption) {
  std::FILE* terminal = std::fopen("/dev/tty", "r+");
  if (terminal == nullptr) return 0;
  const bool yes_no = style == kYesNo;
  std::fprintf(terminal, "\n[%s] %s\n%s", ForTerminal(caption).c_str(),
               ForTerminal(text).c_str(),
               yes_no ? "[Y]es / [N]o (Enter = Yes): "
                      : "[O]K / [C]ancel (Enter = OK): ");
  std::fflush(terminal);
  struct termios own {};
  const bool keys = tcgetattr(fileno(terminal), &own) == 0;
  if (keys) {
    struct termios single = own;
    single.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    single.c_cc[VMIN] = 1;
    single.c_cc[VTIME] = 0;
    tcsetattr(fileno(terminal), TCSANOW, &single);
  }
  const int key = std::fgetc(terminal);
  if (keys) tcsetattr(fileno(terminal), TCSANOW, &own);
  std::fclose(terminal);
  if (key == EOF) return 0;
  switch (key) {
    case '\r':
    case '\n':
      return yes_no ? 6 : 1;
    case 'o':
      return 1;
    case 'c':
      return 2;
    case 'y':
      return 6;
    case 'n':
      return 7;
    default:
      return -2;
  }
}

#endif

void ExpectBox(const SeenBox& box, const std::string& text,
               const std::vector<Button>& buttons) {
  EXPECT_EQ(box.caption, kCaption);
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.buttons, buttons);
  EXPECT_FALSE(box.icon_shown);
}

TEST(BoxWatcher, CallWithoutBoxesKeepsItsAnswer) {
  const BoxedCall call = CallWithBoxes([] { return 5; });
  EXPECT_EQ(call.answer, 5);
  EXPECT_TRUE(call.boxes.empty());
}

// One box, one press: the answer the box gives back, and the box as the
// watcher read it.
struct PressCase {
  const char* name;
  const std::string* text;
  unsigned style;
  Press press;
  std::int32_t answer;
};

TEST(BoxWatcher, EachPressGivesItsButton) {
  const std::vector<PressCase> cases = {
      {"Enter on OK/Cancel", &kPathMissing, kOkCancel, Press::Enter(), 1},
      {"Cancel", &kPathMissing, kOkCancel, Press::Key(Button::kCancel), 2},
      {"OK", &kPathMissing, kOkCancel, Press::Key(Button::kOk), 1},
      {"Enter on Yes/No", &kAskReadOnly, kYesNo, Press::Enter(), 6},
      {"No", &kAskReadOnly, kYesNo, Press::Key(Button::kNo), 7},
      {"Yes", &kAskReadOnly, kYesNo, Press::Key(Button::kYes), 6},
  };
  for (const PressCase& each : cases) {
    SCOPED_TRACE(each.name);
    const BoxedCall call = CallWithBoxes(
        [&] { return ShowBox(*each.text, each.style); }, {each.press});
    EXPECT_EQ(call.answer, each.answer);
    ASSERT_EQ(call.boxes.size(), 1u);
    ExpectBox(call.boxes[0], *each.text,
              each.style == kYesNo ? kYesNoButtons : kOkCancelButtons);
  }
}

// The answers of a call's boxes come back in the order they were shown,
// and a box beyond the presses given gets Enter.
TEST(BoxWatcher, SeveralBoxesInOneCallAreAnsweredInOrder) {
  const BoxedCall call = CallWithBoxes(
      [] {
        const std::int32_t first = ShowBox(kPathMissing, kOkCancel);
        const std::int32_t second = ShowBox(kAskReadOnly, kYesNo);
        const std::int32_t third = ShowBox(kAskReadOnly, kYesNo);
        return first * 100 + second * 10 + third;
      },
      {Press::Key(Button::kCancel), Press::Key(Button::kNo)});
  EXPECT_EQ(call.answer, 2 * 100 + 7 * 10 + 6);
  ASSERT_EQ(call.boxes.size(), 3u);
  ExpectBox(call.boxes[0], kPathMissing, kOkCancelButtons);
  ExpectBox(call.boxes[1], kAskReadOnly, kYesNoButtons);
  ExpectBox(call.boxes[2], kAskReadOnly, kYesNoButtons);
}

TEST(BoxWatcher, CaptionIsReadAsShown) {
  const std::string other = "\xd1\xa1\xd4\xf1";  // 选择
  const BoxedCall call =
      CallWithBoxes([&] { return ShowBox(kPathMissing, kOkCancel, other); });
  EXPECT_EQ(call.answer, 1);
  ASSERT_EQ(call.boxes.size(), 1u);
  EXPECT_EQ(call.boxes[0].caption, other);
}

// A press that the box cannot take is a mistake in the test that made it:
// the watcher reports it, and takes the default so that the call goes on.
TEST(BoxWatcher, PressingAMissingButtonFailsTheTest) {
  BoxedCall call;
  EXPECT_NONFATAL_FAILURE(
      call = CallWithBoxes([] { return ShowBox(kPathMissing, kOkCancel); },
                           {Press::Key(Button::kNo)}),
      "has no button 7");
  EXPECT_EQ(call.answer, 1);
  EXPECT_EQ(call.boxes.size(), 1u);
}

#if defined(_WIN32)

TEST(BoxWatcher, IconIsToldApart) {
  const BoxedCall call = CallWithBoxes(
      [] { return ShowBox(kPathMissing, kOkCancel | MB_ICONINFORMATION); });
  EXPECT_EQ(call.answer, 1);
  ASSERT_EQ(call.boxes.size(), 1u);
  EXPECT_TRUE(call.boxes[0].icon_shown);
}

// A box that asks for another default is answered by it on Enter: the
// watcher presses what the dialog calls its default, not the first button.
TEST(BoxWatcher, EnterPressesTheDialogsDefault) {
  const BoxedCall call = CallWithBoxes(
      [] { return ShowBox(kAskReadOnly, kYesNo | MB_DEFBUTTON2); });
  EXPECT_EQ(call.answer, 7);
  ASSERT_EQ(call.boxes.size(), 1u);
  EXPECT_EQ(call.boxes[0].buttons, kYesNoButtons);
}

// The box of a thread that last looked at its messages more than 5 s ago,
// shown a moment before its dialog loop starts (a loaded machine widens
// that moment): Wine takes such a thread for hung, and a message sent with
// SMTO_ABORTIFHUNG fails at once, so the caption read back empty.
TEST(BoxWatcher, ABoxIsReadWhenItsThreadLookedAtMessagesLongAgo) {
  BoxedCall call;
  std::thread shower([&] {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue, now
    Sleep(5500);  // a call that looks at no message for that long
    call = CallWithBoxes([] {
      const HWND box = CreateWindowExA(
          0, "#32770", kCaption.c_str(), WS_POPUP | WS_CAPTION, 10, 10, 300,
          120, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
      CreateWindowExA(0, "Button", "OK",
                      WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 10, 80, 30,
                      box, reinterpret_cast<HMENU>(IDOK),
                      GetModuleHandleA(nullptr), nullptr);
      ShowWindow(box, SW_SHOW);  // found from here on, buttons and all
      Sleep(300);                // the moment before the dialog loop
      std::int32_t answer = 0;
      MSG got;
      while (answer == 0 && GetMessageA(&got, nullptr, 0, 0) > 0) {
        if (got.hwnd == box && got.message == WM_COMMAND) {
          answer = LOWORD(got.wParam);
          DestroyWindow(box);
        } else {
          DispatchMessageA(&got);
        }
      }
      return answer;
    });
  });
  shower.join();
  EXPECT_EQ(call.answer, IDOK);
  ASSERT_EQ(call.boxes.size(), 1u);
  EXPECT_EQ(call.boxes[0].caption, kCaption);
  EXPECT_EQ(call.boxes[0].buttons, std::vector<Button>{Button::kOk});
}

#else

// Whatever else the call writes to the terminal is not taken for a box.
TEST(BoxWatcher, OtherOutputOnTheTerminalIsIgnored) {
  const BoxedCall call = CallWithBoxes(
      [] {
        std::FILE* terminal = std::fopen("/dev/tty", "w");
        if (terminal == nullptr) return -3;
        std::fputs("[note] not a box\nsome [x] words ", terminal);
        std::fclose(terminal);
        return ShowBox(kPathMissing, kOkCancel);
      },
      {Press::Key(Button::kCancel)});
  EXPECT_EQ(call.answer, 2);
  ASSERT_EQ(call.boxes.size(), 1u);
  ExpectBox(call.boxes[0], kPathMissing, kOkCancelButtons);
}

// The call's answer comes from its own process, so a crash there is a
// failure of the test rather than of the whole program.
TEST(BoxWatcher, CallThatEndsItsProcessFailsTheTest) {
  BoxedCall call;
  EXPECT_NONFATAL_FAILURE(
      call = CallWithBoxes([]() -> std::int32_t { std::_Exit(9); }),
      "without giving an answer");
  EXPECT_EQ(call.answer, -1);
}

#endif

}  // namespace
}  // namespace tw_test
