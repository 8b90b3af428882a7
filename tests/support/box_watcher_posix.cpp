// The native side of the box watcher. The native box is a prompt on the
// controlling terminal, so the call runs in a child whose controlling
// terminal is a pseudo-terminal, and this process plays the user at its
// other end: it reads each prompt and types the answer.
//
// A prompt is "\n[<caption>] <text>\n" followed by one button line, with
// no newline after it:
//
//   "[O]K / [C]ancel (Enter = OK): "   (MB_OKCANCEL)
//   "[Y]es / [N]o (Enter = Yes): "     (MB_YESNO)
//   "[O]K (Enter = OK): "              (any other style)
//
// A prompt takes one key, with no Enter after it: a button's letter, or
// Enter alone for the first button. The terminal turns "\n" into "\r\n" and
// the prompt echoes the key, so the screen is read with the carriage
// returns dropped, and the echo of one answer simply comes before the next
// prompt.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/box_watcher.h"

namespace tw_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kCallDeadline = std::chrono::seconds(20);
constexpr auto kReapDeadline = std::chrono::seconds(5);
constexpr int kPollSliceMs = 100;

struct ButtonLine {
  const char* text;
  std::vector<Button> buttons;
};

const ButtonLine kButtonLines[] = {
    {"[O]K / [C]ancel (Enter = OK): ", {Button::kOk, Button::kCancel}},
    {"[Y]es / [N]o (Enter = Yes): ", {Button::kYes, Button::kNo}},
    {"[O]K (Enter = OK): ", {Button::kOk}},
};

// The charset the prompt is written in, found as the library finds it: the
// locale that LC_ALL, LC_CTYPE or LANG names (in setlocale's order), or,
// when that locale is not installed, the codeset its name spells. The
// process's own locale is left as it is.
std::string TerminalCharset() {
  std::string name = "C";
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  const locale_t wanted =
      newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
  if (wanted != static_cast<locale_t>(0)) {
    std::string charset = nl_langinfo_l(CODESET, wanted);
    freelocale(wanted);
    if (!charset.empty()) return charset;
  }
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return std::string();
  const std::string rest = name.substr(dot + 1);
  return rest.substr(0, rest.find('@'));
}

// The library writes the GBK bytes themselves to a terminal of this family
// (and to one whose charset it cannot tell).
bool IsGbkFamily(const std::string& charset) {
  std::string name;
  for (const char c : charset) {
    if (c == '-' || c == '_') continue;
    name.push_back(
        static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  for (const char* known :
       {"GBK", "GB18030", "GB2312", "EUCCN", "CP936", "MS936", "WINDOWS936"})
    if (name == known) return true;
  return false;
}

// Converts all of `text`, or answers false.
bool Convert(const std::string& text, const char* from, const char* to,
             std::string* converted) {
  const iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input = text;
  std::string output(text.size() * 4 + 16, '\0');
  char* in = input.data();
  std::size_t in_left = input.size();
  char* out = output.data();
  std::size_t out_left = output.size();
  const std::size_t result = iconv(converter, &in, &in_left, &out, &out_left);
  const bool complete = result != static_cast<std::size_t>(-1) &&
                        in_left == 0 &&
                        iconv(converter, nullptr, nullptr, &out, &out_left) !=
                            static_cast<std::size_t>(-1);
  iconv_close(converter);
  if (!complete) return false;
  output.resize(output.size() - out_left);
  *converted = output;
  return true;
}

// The prompt's text back in GBK, the bytes the library passed. Text that
// is not in the terminal's charset is tried as UTF-8, what a writer facing
// a plain C terminal would most likely have chosen.
std::string ToGbk(const std::string& shown, const std::string& charset) {
  if (charset.empty() || IsGbkFamily(charset)) return shown;
  std::string gbk;
  for (const std::string& from : {charset, std::string("UTF-8")}) {
    if (Convert(shown, from.c_str(), "GBK", &gbk)) return gbk;
  }
  ADD_FAILURE() << "the prompt text \"" << shown
                << "\" is neither in the terminal's charset " << charset
                << " nor UTF-8";
  return shown;
}

// Where "] " ends the caption, stepping over double-byte characters whose
// second byte could look like ']'.
std::size_t CaptionEnd(const std::string& header, bool double_byte) {
  for (std::size_t i = 1; i + 1 < header.size(); ++i) {
    if (double_byte && static_cast<unsigned char>(header[i]) >= 0x81) {
      ++i;
      continue;
    }
    if (header[i] == ']' && header[i + 1] == ' ') return i;
  }
  return std::string::npos;
}

class Terminal {
 public:
  Terminal(int master, std::vector<Press> presses)
      : master_(master),
        presses_(std::move(presses)),
        charset_(TerminalCharset()),
        double_byte_(charset_.empty() || IsGbkFamily(charset_)) {}

  void Take(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      if (bytes[i] != '\r') screen_.push_back(bytes[i]);
    while (ParseOnePrompt()) {
    }
  }

  std::vector<SeenBox> TakeBoxes() { return std::move(boxes_); }

 private:
  bool ParseOnePrompt() {
    std::size_t line_at = std::string::npos;
    const ButtonLine* line = nullptr;
    for (const ButtonLine& candidate : kButtonLines) {
      const std::size_t at = screen_.find(candidate.text, read_);
      if (at != std::string::npos && at < line_at) {
        line_at = at;
        line = &candidate;
      }
    }
    if (line == nullptr) return false;

    const std::size_t index = boxes_.size();
    std::string header = screen_.substr(read_, line_at - read_);
    read_ = line_at + std::strlen(line->text);
    const std::size_t start = header.rfind("\n[");
    if (start != std::string::npos) header.erase(0, start + 1);
    if (!header.empty() && header.back() == '\n') header.pop_back();
    SeenBox seen;
    seen.buttons = line->buttons;
    const std::size_t caption_end = CaptionEnd(header, double_byte_);
    if (header.empty() || header[0] != '[' ||
        caption_end == std::string::npos) {
      ADD_FAILURE() << "box " << index << " has no \"[caption] text\" line: \""
                    << header << "\"";
      seen.text = header;
    } else {
      seen.caption = ToGbk(header.substr(1, caption_end - 1), charset_);
      seen.text = ToGbk(header.substr(caption_end + 2), charset_);
    }
    boxes_.push_back(seen);

    const Press press =
        index < presses_.size() ? presses_[index] : Press::Enter();
    Type(press, seen.buttons, index);
    return true;
  }

  void Type(const Press& press, const std::vector<Button>& buttons,
            std::size_t index) {
    std::string keys = "\r";
    if (!press.enter) {
      if (std::find(buttons.begin(), buttons.end(), press.button) ==
          buttons.end()) {
        ADD_FAILURE() << "box " << index << " has no button "
                      << static_cast<int>(press.button)
                      << " to press; pressed Enter";
      } else {
        switch (press.button) {
          case Button::kOk:
            keys = "o";
            break;
          case Button::kCancel:
            keys = "c";
            break;
          case Button::kYes:
            keys = "y";
            break;
          case Button::kNo:
            keys = "n";
            break;
        }
      }
    }
    // The terminal holds far more than one short line, so one write does it
    // unless the child is gone, which the caller finds out on its own.
    if (write(master_, keys.data(), keys.size()) !=
        static_cast<ssize_t>(keys.size()))
      ADD_FAILURE() << "could not type the answer to box " << index << ": "
                    << std::strerror(errno);
  }

  const int master_;
  const std::vector<Press> presses_;
  const std::string charset_;
  const bool double_byte_;
  std::string screen_;
  std::size_t read_ = 0;
  std::vector<SeenBox> boxes_;
};

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - Clock::now())
                        .count();
  return static_cast<int>(std::clamp<long long>(left, 0, kPollSliceMs));
}

// Waits for the child to end, killing it if it will not; answers whether it
// ended by itself with status 0.
bool Reap(pid_t child, bool kill_first) {
  if (kill_first) kill(child, SIGKILL);
  const auto deadline = Clock::now() + kReapDeadline;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done == -1 && errno != EINTR) return false;
    if (Clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    poll(nullptr, 0, 5);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

BoxedCall CallWithBoxes(const std::function<std::int32_t()>& call,
                        const std::vector<Press>& presses) {
  BoxedCall result;
  int answer_pipe[2];
  if (pipe(answer_pipe) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  // Anything buffered here would otherwise be written twice, once by the
  // child.
  std::fflush(nullptr);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == -1) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    close(answer_pipe[0]);
    close(answer_pipe[1]);
    return result;
  }
  if (child == 0) {
    close(answer_pipe[0]);
    std::int32_t answer = -1;
    try {
      answer = call();
    } catch (...) {
      _exit(2);
    }
    const bool sent = write(answer_pipe[1], &answer, sizeof answer) ==
                      static_cast<ssize_t>(sizeof answer);
    _exit(sent ? 0 : 3);
  }
  close(answer_pipe[1]);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(answer_pipe[0], F_SETFL, fcntl(answer_pipe[0], F_GETFL) | O_NONBLOCK);

  Terminal terminal(master, presses);
  std::string answer_bytes;
  bool screen_open = true;
  bool answer_open = true;
  bool timed_out = false;
  const auto deadline = Clock::now() + kCallDeadline;
  // The child is done when it has closed both its end of the pipe and the
  // terminal, which it does by ending; a prompt it left unanswered still
  // counts as a box shown.
  while (screen_open || answer_open) {
    if (Clock::now() >= deadline) {
      timed_out = true;
      break;
    }
    pollfd watched[2] = {{master, POLLIN, 0}, {answer_pipe[0], POLLIN, 0}};
    if (!screen_open) watched[0].fd = -1;
    if (!answer_open) watched[1].fd = -1;
    if (poll(watched, 2, MillisecondsUntil(deadline)) < 0 && errno != EINTR) {
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      timed_out = true;
      break;
    }
    char bytes[4096];
    if (screen_open && watched[0].revents != 0) {
      const ssize_t count = read(master, bytes, sizeof bytes);
      if (count > 0) {
        terminal.Take(bytes, static_cast<std::size_t>(count));
      } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
        // EIO: every holder of the terminal's other side has closed it.
        screen_open = false;
      }
    }
    if (answer_open && watched[1].revents != 0) {
      const ssize_t count = read(answer_pipe[0], bytes, sizeof bytes);
      if (count > 0) {
        answer_bytes.append(bytes, static_cast<std::size_t>(count));
      } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
        answer_open = false;
      }
    }
  }
  close(master);
  close(answer_pipe[0]);

  const bool ended_well = Reap(child, timed_out);
  result.boxes = terminal.TakeBoxes();
  if (timed_out) {
    ADD_FAILURE() << "the call did not return within the watcher's deadline";
    return result;
  }
  if (!ended_well || answer_bytes.size() != sizeof result.answer) {
    ADD_FAILURE() << "the call's process ended without giving an answer";
    return result;
  }
  std::memcpy(&result.answer, answer_bytes.data(), sizeof result.answer);
  return result;
}

}  // namespace tw_test
