// MessageBoxA as a modal prompt on the controlling terminal. The shape of
// what it prints is fixed, so that programs driving the terminal can find
// the question and answer it.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <mutex>

#include "platform/posix/posix_internal.h"

namespace tw::posix {
namespace {

struct Button {
  char key;
  std::string_view word;
  int answer;
};

struct Buttons {
  std::string_view prompt;
  const Button* buttons;
  std::size_t count;
};

constexpr Button kOkCancel[] = {{'o', "ok", box::kOk},
                                {'c', "cancel", box::kCancel}};
constexpr Button kYesNo[] = {{'y', "yes", box::kYes}, {'n', "no", box::kNo}};
constexpr Button kOkOnly[] = {{'o', "ok", box::kOk}};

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

bool SameWord(std::string_view typed, std::string_view word) {
  if (typed.size() != word.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i)
    if (Lower(typed[i]) != word[i]) return false;
  return true;
}

// The button a typed line picks, or 0 when it picks none. Enter alone is
// the first button, as the default button of a box is.
int AnswerOf(std::string_view line, const Buttons& buttons) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return buttons.buttons[0].answer;
  line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
  for (std::size_t i = 0; i < buttons.count; ++i) {
    const Button& button = buttons.buttons[i];
    if ((line.size() == 1 && Lower(line[0]) == button.key) ||
        SameWord(line, button.word))
      return button.answer;
  }
  return 0;
}

// One line from the terminal, without its end; false at the end of input
// or on an error. A terminal in raw mode ends a line with '\r'.
bool ReadLine(int fd, std::string* line) {
  constexpr std::size_t kLongest = 256;
  line->clear();
  for (;;) {
    char c;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0 && !line->empty();
    if (c == '\n' || c == '\r') return true;
    if (line->size() < kLongest) line->push_back(c);
  }
}

bool Write(int fd, std::string_view text) {
  return WriteAll(fd, text.data(), text.size()) == 0;
}

// The text given to ConvertFromGbk is GBK whatever the process runs in.
const ByteRules kGbkRules(true);

}  // namespace

std::string ConvertFromGbk(std::string_view text, const std::string& charset) {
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
    const std::size_t skip =
        CharacterWidth(std::string_view(in, in_left), 0, kGbkRules);
    in += skip;
    in_left -= skip;
  }
  ::iconv_close(converter);
  return converted;
}

int ShowTerminalBox(const char* text, const char* caption, unsigned style,
                    const std::string& terminal_charset) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return box::kNoBox;
  const Buttons buttons = ButtonsOf(style);
  std::string question = "\n[";
  question +=
      ConvertFromGbk(caption != nullptr ? caption : "", terminal_charset);
  question += "] ";
  question += ConvertFromGbk(text != nullptr ? text : "", terminal_charset);
  question += "\n";

  int answer = box::kNoBox;
  {
    // One box at a time: two threads asking at once would mix their
    // questions and take each other's answers.
    static std::mutex terminal;
    const std::lock_guard<std::mutex> hold(terminal);
    if (Write(fd, question)) {
      std::string line;
      while (Write(fd, buttons.prompt) && ReadLine(fd, &line)) {
        answer = AnswerOf(line, buttons);
        if (answer != 0) break;
      }
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace tw::posix
