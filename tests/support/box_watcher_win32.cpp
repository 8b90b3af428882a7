// The Windows side of the box watcher. The call runs on the test's thread;
// a second thread looks for the dialogs that thread owns, so boxes of other
// test programs sharing the display (ctest -j) are never taken for ours.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "support/box_watcher.h"

namespace tw_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kCallDeadline = std::chrono::seconds(20);
// An answered box is normally gone in a few tens of milliseconds.
constexpr auto kCloseDeadline = std::chrono::seconds(5);
// A call still running this long after its deadline, even after its boxes
// were closed, would hang the whole suite: the program is ended instead.
constexpr auto kGrace = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(5);
// The box's thread answers these once its dialog loop runs; the bound only
// matters if it is stuck elsewhere. They are sent without SMTO_ABORTIFHUNG:
// Wine takes a thread for hung when it last looked at its messages more
// than 5 s ago and is not waiting on them now, which a test's thread that
// has just shown a box, its dialog loop not yet started, can be.
constexpr UINT kMessageTimeoutMs = 5000;

// Control ids inside a message box: the body text, and the icon (Wine uses
// 0x440, Windows 0x14).
constexpr int kTextId = 0xFFFF;
constexpr int kIconIds[] = {0x440, 0x14};

bool Ask(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
         DWORD_PTR* result) {
  return SendMessageTimeoutA(window, message, wparam, lparam, SMTO_NORMAL,
                             kMessageTimeoutMs, result) != 0;
}

// The window's text as GBK bytes, under any ANSI code page: read wide and
// encoded in code page 936, so that a box showing the library's texts reads
// back as the bytes it was given, and one showing them mis-decoded does not.
std::string TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (window == nullptr ||
      SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL,
                          kMessageTimeoutMs, &length) == 0)
    return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (SendMessageTimeoutW(window, WM_GETTEXT, text.size(),
                          reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                          kMessageTimeoutMs, &copied) == 0)
    return {};
  const int size = static_cast<int>(std::min<std::size_t>(copied, length));
  const int bytes = WideCharToMultiByte(936, 0, text.data(), size, nullptr, 0,
                                        nullptr, nullptr);
  std::string gbk(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0)
    WideCharToMultiByte(936, 0, text.data(), size, gbk.data(), bytes, nullptr,
                        nullptr);
  return gbk;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

struct FoundBox {
  DWORD process = 0;  // 0: any
  HWND box = nullptr;
};

BOOL CALLBACK TakeVisibleDialog(HWND window, LPARAM context) {
  auto& found = *reinterpret_cast<FoundBox*>(context);
  if (ClassOf(window) != "#32770" || !IsWindowVisible(window)) return TRUE;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (found.process != 0 && process != found.process) return TRUE;
  found.box = window;
  return FALSE;
}

// A visible dialog of the thread: a message box is visible only once its
// texts and buttons are in place.
HWND FindBox(DWORD thread) {
  FoundBox found;
  EnumThreadWindows(thread, TakeVisibleDialog,
                    reinterpret_cast<LPARAM>(&found));
  return found.box;
}

// Once a call is overdue, a box of any thread of this program may be what
// holds it up.
HWND FindBoxOfProcess() {
  FoundBox found{GetCurrentProcessId()};
  EnumWindows(TakeVisibleDialog, reinterpret_cast<LPARAM>(&found));
  return found.box;
}

struct ShownButton {
  int id;
  LONG left;
  bool is_default;
};

struct ButtonSearch {
  std::vector<ShownButton> buttons;
  std::vector<std::string>* failures;
};

BOOL CALLBACK TakeButton(HWND child, LPARAM context) {
  auto& search = *reinterpret_cast<ButtonSearch*>(context);
  if (ClassOf(child) != "Button" || !IsWindowVisible(child)) return TRUE;
  const int id = GetDlgCtrlID(child);
  if (id != IDOK && id != IDCANCEL && id != IDYES && id != IDNO) {
    search.failures->push_back("the box shows a button with id " +
                               std::to_string(id));
    return TRUE;
  }
  RECT place{};
  GetWindowRect(child, &place);
  // What Enter presses: the button that calls itself the default push
  // button when the dialog manager asks. DM_GETDEFID is no guide under
  // Wine, which answers IDOK even for a Yes/No box.
  DWORD_PTR code = 0;
  const bool is_default = Ask(child, WM_GETDLGCODE, 0, 0, &code) &&
                          (code & DLGC_DEFPUSHBUTTON) != 0;
  search.buttons.push_back(ShownButton{id, place.left, is_default});
  return TRUE;
}

// The box's buttons from left to right.
std::vector<ShownButton> ButtonsOf(HWND box,
                                   std::vector<std::string>* failures) {
  ButtonSearch search{{}, failures};
  EnumChildWindows(box, TakeButton, reinterpret_cast<LPARAM>(&search));
  std::sort(search.buttons.begin(), search.buttons.end(),
            [](const ShownButton& a, const ShownButton& b) {
              return a.left < b.left;
            });
  return search.buttons;
}

// Wine keeps its icon control in every message box, visible even when the
// style asks for no icon, so only the icon it holds (STM_GETICON) tells.
bool IconShown(HWND box) {
  for (const int id : kIconIds) {
    const HWND icon = GetDlgItem(box, id);
    if (icon == nullptr || !IsWindowVisible(icon)) continue;
    DWORD_PTR handle = 0;
    if (Ask(icon, STM_GETICON, 0, 0, &handle) && handle != 0) return true;
  }
  return false;
}

bool WaitUntilGone(HWND box) {
  const auto deadline = Clock::now() + kCloseDeadline;
  while (IsWindow(box)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

void Click(HWND box, int id) {
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

class Watcher {
 public:
  Watcher(DWORD thread, std::vector<Press> presses)
      : thread_(thread), presses_(std::move(presses)) {}

  void Run() {
    const auto deadline = Clock::now() + kCallDeadline;
    while (!returned_.load()) {
      const auto now = Clock::now();
      if (now > deadline && !timed_out_) {
        timed_out_ = true;
        failures_.push_back(
            "the call did not return within the watcher's deadline");
      }
      if (timed_out_ && now > deadline + kGrace) GiveUp();
      const HWND box = timed_out_ ? FindBoxOfProcess() : FindBox(thread_);
      if (box == nullptr) {
        std::this_thread::sleep_for(kPoll);
      } else if (timed_out_ || stuck_.count(box) != 0) {
        CloseAnyhow(box);
      } else {
        Answer(box);
      }
    }
  }

  void Returned() { returned_.store(true); }
  bool timed_out() const { return timed_out_; }
  std::vector<SeenBox> TakeBoxes() { return std::move(boxes_); }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  void Answer(HWND box) {
    SeenBox seen;
    seen.caption = TextOf(box);
    seen.text = TextOf(GetDlgItem(box, kTextId));
    seen.icon_shown = IconShown(box);
    const std::vector<ShownButton> buttons = ButtonsOf(box, &failures_);
    int default_id = 0;
    for (const ShownButton& button : buttons) {
      seen.buttons.push_back(static_cast<Button>(button.id));
      if (button.is_default) default_id = button.id;
    }
    const std::size_t index = boxes_.size();
    const Press press =
        index < presses_.size() ? presses_[index] : Press::Enter();
    boxes_.push_back(seen);

    if (default_id == 0) {
      failures_.push_back("box " + std::to_string(index) +
                          " has no default button");
      default_id = buttons.empty() ? IDCANCEL : buttons.front().id;
    }
    int id = default_id;
    if (!press.enter) {
      id = static_cast<int>(press.button);
      const bool shown = std::any_of(
          buttons.begin(), buttons.end(),
          [&](const ShownButton& button) { return button.id == id; });
      if (!shown) {
        failures_.push_back("box " + std::to_string(index) + " has no button " +
                            std::to_string(id) + " to press; pressed Enter");
        id = default_id;
      }
    }
    Click(box, id);
    if (!WaitUntilGone(box)) {
      failures_.push_back("box " + std::to_string(index) +
                          " stayed after its button was pressed");
      stuck_.insert(box);
    }
  }

  // For a box past the deadline or one that ignored its answer: the test
  // has failed already, so all that is left is to let the call go on.
  void CloseAnyhow(HWND box) {
    std::vector<std::string> ignored;
    const std::vector<ShownButton> buttons = ButtonsOf(box, &ignored);
    const auto chosen = std::find_if(
        buttons.begin(), buttons.end(),
        [](const ShownButton& button) { return button.is_default; });
    Click(box, chosen != buttons.end() ? chosen->id : IDCANCEL);
    PostMessageA(box, WM_CLOSE, 0, 0);
    WaitUntilGone(box);
  }

  [[noreturn]] void GiveUp() {
    std::fprintf(stderr,
                 "box watcher: the call is still running %lld s after its "
                 "deadline; ending the test program\n",
                 static_cast<long long>(kGrace.count()));
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    std::abort();
  }

  const DWORD thread_;
  const std::vector<Press> presses_;
  std::atomic<bool> returned_{false};
  bool timed_out_ = false;
  std::vector<SeenBox> boxes_;
  std::vector<std::string> failures_;
  std::set<HWND> stuck_;
};

}  // namespace

BoxedCall CallWithBoxes(const std::function<std::int32_t()>& call,
                        const std::vector<Press>& presses) {
  Watcher watcher(GetCurrentThreadId(), presses);
  std::thread watching([&] { watcher.Run(); });
  std::int32_t answer = -1;
  try {
    answer = call();
  } catch (...) {
    watcher.Returned();
    watching.join();
    throw;
  }
  watcher.Returned();
  watching.join();

  for (const std::string& failure : watcher.failures())
    ADD_FAILURE() << failure;
  BoxedCall result;
  result.answer = watcher.timed_out() ? -1 : answer;
  result.boxes = watcher.TakeBoxes();
  return result;
}

}  // namespace tw_test
