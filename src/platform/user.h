// The user seam: the boxes a notice or a question is shown in, and whether
// anyone is there to answer them.
#pragma once

namespace tw {

// Message box styles and answers, Win32 numbering.
namespace box {
constexpr unsigned kOkCancel = 1;  // MB_OKCANCEL
constexpr unsigned kYesNo = 4;     // MB_YESNO
constexpr int kNoBox = 0;          // the box could not be shown
constexpr int kOk = 1;             // IDOK
constexpr int kCancel = 2;         // IDCANCEL
constexpr int kYes = 6;            // IDYES
constexpr int kNo = 7;             // IDNO
}  // namespace box

// A notice's caption and text as the library holds them (GBK), and what
// each means in English.
struct NoticeTexts {
  const char* caption;
  const char* text;
  const char* caption_meaning;
  const char* text_meaning;
};

class User {
 public:
  virtual ~User() = default;
  // A modal box with no owner window, as MessageBoxA(nullptr, ...) shows
  // it; answers the button, or box::kNoBox.
  virtual int ShowBox(const char* text, const char* caption,
                      unsigned style) = 0;
  // The box of one of the library's notices: ShowBox with the GBK texts,
  // unless the box is drawn in a charset that cannot show them (the
  // terminal prompt under LC_ALL=C), which shows their English meanings.
  virtual int NoticeBox(const NoticeTexts& texts, unsigned style) {
    return ShowBox(texts.text, texts.caption, style);
  }
  // Whether a box shown unasked can be answered: on Windows always (a
  // host's boxes are its user's); natively only when stdin and stderr are
  // both terminals, so that a script, a pipe or a job never waits on a
  // prompt that nobody sees.
  virtual bool SomeoneCanAnswer() = 0;
};

}  // namespace tw
