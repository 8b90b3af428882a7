// Runs a call of the library while a watcher reads every box it shows and
// presses a chosen button, the way a user would.
//
// Natively the call runs in a child process whose controlling terminal is a
// pseudo-terminal: the watcher reads the prompt and types the answer. Under
// Windows (and Wine) the call runs on the test's thread while a second
// thread finds each dialog that thread shows, reads it and presses the
// button. The deadline is 20 s per call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw_test {

// The buttons, by their Win32 ids.
enum class Button { kOk = 1, kCancel = 2, kYes = 6, kNo = 7 };

struct SeenBox {
  std::string caption;          // GBK bytes, as the library passed them
  std::string text;             // GBK bytes
  std::vector<Button> buttons;  // in the order shown
  // Whether the box shows an icon. Under Windows (and Wine) the dialog's
  // icon control is told apart by the icon it holds; the native prompt has
  // none, so it is always false there.
  bool icon_shown = false;
};

// What to do with the next box: press a button, or press Enter to take the
// default (the first button of every box the library shows).
struct Press {
  static Press Enter() { return Press{true, Button::kOk}; }
  static Press Key(Button button) { return Press{false, button}; }
  bool enter;
  Button button;
};

struct BoxedCall {
  std::int32_t answer = -1;
  std::vector<SeenBox> boxes;
};

// Runs `call`, answering its boxes in order with `presses`; a box beyond the
// list gets Enter. Fails the current test (and answers -1) when the call
// does not end within the watcher's deadline, and fails it too when a press
// names a button the box does not have (Enter is pressed instead).
// Natively `call` runs in a forked child: whatever it changes in memory, and
// any test assertion inside it, stays in that child; only the answer and
// the files it touches come back.
BoxedCall CallWithBoxes(const std::function<std::int32_t()>& call,
                        const std::vector<Press>& presses = {});

}  // namespace tw_test
