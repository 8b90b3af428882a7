// TARNWICK_NOTICES through the built library, with the box watchers: the
// stderr and none modes answer at once and never show a box or a prompt;
// box, an unknown value and no value show the box as always.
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

TEST(NoticeModesTest, OnlyTheBoxModeShowsABox) {
  const struct {
    const char* value;  // null: unset
    bool box;
    bool written;
  } modes[] = {{nullptr, true, false},
               {"box", true, false},
               {"stderr", false, true},
               {"none", false, false},
               {"prompt", true, false}};  // unknown: the default
  const std::string caption = InTerminalCharset(
      tw_test::kCaption, "\xe6\x8f\x90\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf");
  const std::string text =
      InTerminalCharset(tw_test::kSourceNotFound,
                        "\xe6\xba\x90\xe6\x96\x87\xe4\xbb\xb6\xe6\xb2\xa1\xe6"
                        "\x9c\x89\xe6\x89\xbe\xe5\x88\xb0");
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.value != nullptr ? mode.value : "(unset)");
    ScratchFolder data;
    tw_test::ScopedVariable notices("TARNWICK_NOTICES", mode.value);
    const std::string written = tw_test::Native(data / "stderr.txt");
    const BoxedCall call = tw_test::CallWithBoxes([&] {
      tw_test::CapturedStandardError capture(written);
      return DoMoveFile((data / "out").c_str(), (data / "missing").c_str(), 0);
    });
    EXPECT_EQ(call.answer, 0);
    if (mode.box)
      tw_test::ExpectNotices(call, {tw_test::kSourceNotFound});
    else
      EXPECT_TRUE(call.boxes.empty());
    const std::string seen = tw_test::ReadFile(data / "stderr.txt");
    if (mode.written) {
      EXPECT_NE(seen.find("[" + caption + "] " + text + "\n"),
                std::string::npos)
          << seen;
    } else {
      EXPECT_EQ(seen, "");
    }
    EXPECT_FALSE(tw_test::Exists(data / "out"));
  }
}

}  // namespace
