// TARNWICK_NOTICES through the built library, with the box watchers: the
// stderr and none modes answer at once and never show a box or a prompt;
// box shows it always; without a mode (or with an unknown one) the DLL
// shows its box, and natively the prompt waits only when stdin and stderr
// are both terminals, the notice going to stderr otherwise.
#include <optional>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "behaviour/expect_boxes.h"
#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::BoxedCall;
using tw_test::ScratchFolder;

// The caption and the notice as the terminal's charset has them: UTF-8 in
// the tests' native locale, GBK under Wine's code page 936.
std::string InTerminalCharset(const char* gbk, const char* utf8) {
#if defined(_WIN32)
  (void)utf8;
  return GetACP() == 936 ? gbk : "";
#else
  (void)gbk;
  return utf8;
#endif
}

// Natively the call runs on a terminal of its own (the box watcher's), so
// that stdin and stderr are terminals unless a row sends them elsewhere.
struct ModeCase {
  const char* value;  // TARNWICK_NOTICES; null: unset
  bool stdin_from_null;
  bool stderr_to_file;
  bool box;  // natively; the DLL shows its box unless the mode says not
  bool written;
};

const ModeCase kModeCases[] = {
    // Without a mode: the box when stdin and stderr are both terminals.
    {nullptr, false, false, true, false},
    {nullptr, true, false, false, false},
    {nullptr, false, true, false, true},
    {"prompt", true, true, false, true},  // unknown: the default
    {"prompt", false, false, true, false},
    // A mode named: the same whatever stdin and stderr are.
    {"box", true, true, true, false},
    {"stderr", false, false, false, false},
    {"stderr", false, true, false, true},
    {"none", false, true, false, false},
};

// Standard input from /dev/null for the rest of the call's process (the
// box watcher's child); the DLL never looks at it.
void StdinFromNull() {
#if !defined(_WIN32)
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, STDIN_FILENO);
  close(null);
#endif
}

TEST(NoticeModesTest, TheBoxShowsWhereSomeoneCanAnswerIt) {
  const std::string caption = InTerminalCharset(
      tw_test::kCaption, "\xe6\x8f\x90\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf");
  const std::string text =
      InTerminalCharset(tw_test::kSourceNotFound,
                        "\xe6\xba\x90\xe6\x96\x87\xe4\xbb\xb6\xe6\xb2\xa1\xe6"
                        "\x9c\x89\xe6\x89\xbe\xe5\x88\xb0");
  for (const ModeCase& mode : kModeCases) {
    SCOPED_TRACE(std::string(mode.value != nullptr ? mode.value : "(unset)") +
                 (mode.stdin_from_null ? ", stdin from /dev/null" : "") +
                 (mode.stderr_to_file ? ", stderr to a file" : ""));
#if defined(_WIN32)
    const std::string named = mode.value != nullptr ? mode.value : "";
    const bool box = named != "stderr" && named != "none";
    const bool written = mode.stderr_to_file && named == "stderr";
#else
    const bool box = mode.box;
    const bool written = mode.written;
#endif
    ScratchFolder data;
    tw_test::ScopedVariable notices("TARNWICK_NOTICES", mode.value);
    const std::string written_to = tw_test::Native(data / "stderr.txt");
    const BoxedCall call = tw_test::CallWithBoxes([&] {
      if (mode.stdin_from_null) StdinFromNull();
      std::optional<tw_test::CapturedStandardError> capture;
      if (mode.stderr_to_file) capture.emplace(written_to);
      return DoMoveFile((data / "out").c_str(), (data / "missing").c_str(), 0);
    });
    EXPECT_EQ(call.answer, 0);
    if (box)
      tw_test::ExpectNotices(call, {tw_test::kSourceNotFound});
    else
      EXPECT_TRUE(call.boxes.empty());
    if (mode.stderr_to_file) {
      const std::string seen = tw_test::ReadFile(data / "stderr.txt");
      if (written) {
        EXPECT_NE(seen.find("[" + caption + "] " + text + "\n"),
                  std::string::npos)
            << seen;
      } else {
        EXPECT_EQ(seen, "");
      }
    }
    EXPECT_FALSE(tw_test::Exists(data / "out"));
  }
}

}  // namespace
