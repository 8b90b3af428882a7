// The library's boxes as a user of the tool meets them: natively the prompt
// on the tool's terminal, typed at; on Windows the message box, clicked. The
// tool adds nothing of its own and fails with status 1 once it is answered.
#include <string>
#include <vector>

#include "behaviour/expect_boxes.h"
#include "cli/sample_tree.h"
#include "cli/tool_runner.h"
#include "gtest/gtest.h"
#include "support/box_watcher.h"

namespace tw_test {
namespace {

struct BoxCase {
  std::vector<std::string> arguments;  // backslashes, as in the sample tree
  std::vector<std::string> notices;
  Press press;
  std::vector<Entry> after;
};

TEST(ToolBoxes, AFailureShowsTheLibrarysNoticeAndEndsWithStatusOne) {
  const std::vector<BoxCase> cases = {
      {{"copy", "missing.txt", "copy.txt"},
       {kSourceNotFound},
       Press::Enter(),
       {{"copy.txt", kMissing}}},
      {{"copy", "in\\a.txt", "folder"},
       {kTargetDenied},
       Press::Key(Button::kCancel),
       {{"folder", kFolder}}},
      // A one-letter parent reads as a drive that is not there.
      {{"mkdir", "a\\b"}, {kPathMissing}, Press::Enter(), {{"a", kMissing}}},
      {{"copy-files", "in\\a.txt", "missing.txt", "in\\b.txt", "list"},
       {kSourceNotFound},
       Press::Key(Button::kOk),
       {{"list\\a.txt", "alpha"}, {"list\\b.txt", kMissing}}},
  };
  for (const BoxCase& box_case : cases) {
    std::vector<std::string> arguments;
    std::string shown = "tarnwick";
    for (const std::string& argument : box_case.arguments) {
      arguments.push_back(NativeSpelling(argument));
      shown += " " + arguments.back();
    }
    SCOPED_TRACE(shown);
    SampleTree tree;
    const BoxedCall call =
        CallWithBoxes([&] { return RunToolForBoxes(arguments, tree.path()); },
                      {box_case.press});
    EXPECT_EQ(call.answer, 1);
    ExpectNotices(call, box_case.notices);
    ExpectEntries(tree, box_case.after);
  }
}

}  // namespace
}  // namespace tw_test
