// The POSIX backend's user: a box (MessageBoxA) as a modal prompt on the
// controlling terminal, answered by one key (no Enter after it). The shape
// of what it prints is fixed, so that programs driving the terminal can
// find the question and answer it.
#include "platform/posix/posix_prompt.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <mutex>

#include "platform/platform.h"
#include "platform/posix/posix_charset_conversion.h"
#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_text.h"
#include "platform/posix/posix_write_all.h"

namespace tw::posix {
namespace {

struct Button {
  char key;
  int answer;
};

struct Buttons {
  std::string_view prompt;
  const Button* buttons;
  std::size_t count;
};

constexpr Button kOkCancel[] = {{'o', box::kOk}, {'c', box::kCancel}};
constexpr Button kYesNo[] = {{'y', box::kYes}, {'n', box::kNo}};
constexpr Button kOkOnly[] = {{'o', box::kOk}};

// The styles the core shows have their own lines; any other gets an OK
// button, which is what MB_OK (0) asks for.
Buttons ButtonsOf(unsigned style) {
  switch (style & 0xFu) {
    case box::kOkCancel:
      return {"[O]K / [C]ancel (Enter = OK): ", kOkCancel, 2};
    case box::kYesNo:
      return {"[Y]es / [N]o (Enter = Yes): ", kYesNo, 2};
    default:
      return {"[O]K (Enter = OK): ", kOkOnly, 1};
  }
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The button a key picks, or 0 when it picks none. Enter is the first
// button, as the default button of a box is.
int AnswerOf(char key, const Buttons& buttons) {
  if (key == '\r' || key == '\n') return buttons.buttons[0].answer;
  for (std::size_t i = 0; i < buttons.count; ++i)
    if (Lower(key) == buttons.buttons[i].key) return buttons.buttons[i].answer;
  return 0;
}

bool Write(int fd, std::string_view text) {
  return WriteAll(fd, text.data(), text.size()) == 0;
}

// The terminal taking single keys while this lives: no line to end with
// Enter and no echo. The keys that would send a signal are read as keys,
// so that the signal is raised only once the terminal's own settings are
// back; a key typed before the question showed answers nothing.
class SingleKeys {
 public:
  explicit SingleKeys(int fd)
      : fd_(fd), taken_(ActiveSystemCalls().tcgetattr(fd, &own_) == 0) {
    Take();
  }
  ~SingleKeys() { GiveBack(); }
  SingleKeys(const SingleKeys&) = delete;
  SingleKeys& operator=(const SingleKeys&) = delete;

  bool taken() const { return taken_; }

  void Take() {
    struct termios keys = own_;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (taken_) (void)ActiveSystemCalls().tcsetattr(fd_, TCSAFLUSH, &keys);
  }

  // The rest of a word typed at the question is not left for the shell.
  void GiveBack() {
    if (taken_) (void)ActiveSystemCalls().tcsetattr(fd_, TCSAFLUSH, &own_);
  }

  // The signal the key sends in the terminal's own settings, or 0.
  int SignalOf(char key) const {
    if ((own_.c_lflag & ISIG) == 0 || key == _POSIX_VDISABLE) return 0;
    if (key == static_cast<char>(own_.c_cc[VINTR])) return SIGINT;
    if (key == static_cast<char>(own_.c_cc[VQUIT])) return SIGQUIT;
    if (key == static_cast<char>(own_.c_cc[VSUSP])) return SIGTSTP;
    return 0;
  }

  bool IsEndOfInput(char key) const {
    return key != _POSIX_VDISABLE && key == static_cast<char>(own_.c_cc[VEOF]);
  }

 private:
  const int fd_;
  struct termios own_ {};
  const bool taken_;
};

// Asks until a key picks a button: the button's answer, or kNoBox at the
// end of input, on an error, or when the host took an interrupt key's
// signal and went on (as a box that failed to appear).
int AskForAKey(int fd, const Buttons& buttons) {
  SingleKeys keys(fd);
  if (!keys.taken()) return box::kNoBox;
  for (;;) {
    if (!Write(fd, buttons.prompt)) return box::kNoBox;
    char key;
    ssize_t got;
    do {
      got = ActiveSystemCalls().read(fd, &key, 1);
    } while (got < 0 && errno == EINTR);
    if (got <= 0 || keys.IsEndOfInput(key)) {
      (void)Write(fd, "\n");
      return box::kNoBox;
    }
    if (const int signal = keys.SignalOf(key)) {
      (void)Write(fd, "\n");
      keys.GiveBack();
      ::raise(signal);
      // Back from a stop, the question stands; a host that caught an
      // interrupt has its own way out of the call.
      if (signal != SIGTSTP) return box::kNoBox;
      keys.Take();
      continue;
    }
    const bool shown = static_cast<unsigned char>(key) >= 0x20 &&
                       static_cast<unsigned char>(key) < 0x7F;
    (void)Write(fd, shown ? std::string(1, key) + "\n" : std::string("\n"));
    if (const int answer = AnswerOf(key, buttons)) return answer;
  }
}

// The GBK text in the charset, or its English meaning where the charset
// lacks one of its characters and a meaning is at hand.
std::string Shown(const char* gbk, const char* meaning,
                  const std::string& charset) {
  bool whole = true;
  std::string shown =
      ConvertFromGbk(gbk != nullptr ? gbk : "", charset, &whole);
  return whole || meaning == nullptr ? shown : std::string(meaning);
}

// The text given to ConvertFromGbk is GBK whatever the process runs in.
const ByteRules kGbkRules(true);

}  // namespace

std::string ConvertFromGbk(std::string_view text, const std::string& charset,
                           bool* whole) {
  if (charset.empty() || IsGbkFamily(charset)) return std::string(text);
  const iconv_t converter = ::iconv_open(charset.c_str(), "GBK");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text);

  std::string input(text);
  char* in = input.data();
  std::size_t in_left = input.size();
  std::string converted;
  char chunk[256];
  for (bool flushed = false; !flushed;) {
    // Once the input is used up, a call without input writes out whatever
    // shift state the converter still holds.
    const bool flushing = in_left == 0;
    char* out = chunk;
    std::size_t out_left = sizeof chunk;
    const std::size_t result =
        ::iconv(converter, flushing ? nullptr : &in, &in_left, &out, &out_left);
    converted.append(chunk, sizeof chunk - out_left);
    if (result != static_cast<std::size_t>(-1)) {
      flushed = flushing;
      continue;
    }
    if (errno == E2BIG) continue;
    if (flushing || (errno != EILSEQ && errno != EINVAL)) break;
    // A character the terminal's charset lacks, or a broken one: a '?' in
    // its place keeps the rest of the text readable.
    converted.push_back('?');
    if (whole != nullptr) *whole = false;
    const std::size_t skip =
        CharacterWidth(std::string_view(in, in_left), 0, kGbkRules);
    in += skip;
    in_left -= skip;
  }
  ::iconv_close(converter);
  return converted;
}

int ShowTerminalBox(const NoticeTexts& texts, unsigned style,
                    const std::string& terminal_charset) {
  const Descriptor terminal_file(
      ActiveSystemCalls().open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0));
  const int fd = terminal_file.get();
  if (fd < 0) return box::kNoBox;
  const std::string question =
      "\n[" + Shown(texts.caption, texts.caption_meaning, terminal_charset) +
      "] " + Shown(texts.text, texts.text_meaning, terminal_charset) + "\n";

  int answer = box::kNoBox;
  {
    // One box at a time: two threads asking at once would mix their
    // questions and take each other's answers.
    static std::mutex terminal;
    const std::lock_guard<std::mutex> hold(terminal);
    if (Write(fd, question)) answer = AskForAKey(fd, ButtonsOf(style));
  }
  return answer;
}

}  // namespace tw::posix

namespace tw {
namespace posix {
namespace {

// The user is whoever sits at the controlling terminal.
class PosixUser final : public User {
 public:
  int ShowBox(const char* text, const char* caption, unsigned style) override {
    return ShowTerminalBox({caption, text, nullptr, nullptr}, style,
                           ProcessCharset());
  }

  int NoticeBox(const NoticeTexts& texts, unsigned style) override {
    return ShowTerminalBox(texts, style, ProcessCharset());
  }

  bool SomeoneCanAnswer() override {
    const SystemCalls& calls = ActiveSystemCalls();
    return calls.isatty(STDIN_FILENO) == 1 && calls.isatty(STDERR_FILENO) == 1;
  }
};

}  // namespace
}  // namespace posix

User& NativeUser() {
  static posix::PosixUser user;
  return user;
}

}  // namespace tw
