// Inputs no host should pass, through the exported functions of the built
// library: null pointers in every pointer slot, empty texts, texts longer
// than any path, a lone GBK lead byte at the end, slashes inside names and
// broken string arrays. None may crash; each answers what the operation
// gives for it (0 where the library has nothing to go on) and shows the
// boxes that go with that answer. This table is the one home of the null
// pointers' answers and boxes; the failure details' tests look only at the
// cause a null leaves behind.
//
// The calls run inside a fresh scratch folder that is the current folder, so
// that relative texts land there. No case names the root folder as a
// destination: on Windows an empty destination text joins to "\name", the
// root (natively it is refused).
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/expected_texts.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

struct Expected {
  std::int32_t answer;
  Strings boxes;  // the notices' texts, in order
};

const Expected kZero{0, {}};
const Expected kOne{1, {}};
const Expected kSourceNotFound{0, {tw_test::kSourceNotFound}};
const Expected kTargetDenied{0, {tw_test::kTargetDenied}};
constexpr std::nullopt_t kSame = std::nullopt;  // on Windows as on POSIX

enum class Export {
  kCheckFile,      // (first)
  kCheckPath,      // (first's address)
  kMoveFile,       // (first, second)
  kMoveMultiFile,  // (first, array)
  kCreateFolder,   // (first)
  kCopyMultiFile,  // (first, second)
};

struct Case {
  const char* what;
  Export call;
  const char* first;
  const char* second;
  const TarnwickPathArray* array;
  Expected posix;
  // Where the Windows build differs: only the backslash separates there,
  // and Wine's own calls decide the rest.
  std::optional<Expected> windows;
};

std::int32_t Call(const Case& c) {
  switch (c.call) {
    case Export::kCheckFile:
      return DoCheckFile(c.first);
    case Export::kCheckPath:
      return DoCheckPath(reinterpret_cast<intptr_t>(c.first));
    case Export::kMoveFile:
      return DoMoveFile(c.first, c.second, -1);
    case Export::kMoveMultiFile:
      return DoMoveMultiFile(c.first, -1, c.array, -1);
    case Export::kCreateFolder:
      return DoCreateFolder(c.first);
    case Export::kCopyMultiFile:
      return DoCopyMultiFile(c.first, c.second);
  }
  return -1;
}

// Texts that fit no path. Each is relative, below the scratch folder.
const std::string k4KiBPath = "in\\" + std::string(4096 - 3, 'p');
const std::string kLongName = "in\\" + std::string(300, 'n');
const char* const k4KiB = k4KiBPath.c_str();
const char* const k300 = kLongName.c_str();
constexpr char kLoneLead[] = "in\\a.txt\x81";
constexpr char kSlash[] = "in/a.txt";

// One element whose text is `text`, in a host's array of `count`.
struct OneElementArray {
  OneElementArray(const char* text, intptr_t count)
      : element{text}, array{nullptr, &element, count, 1, 0} {}
  TarnwickString element;
  TarnwickPathArray array;
};

TEST(BadInputTest, EveryExportAnswersWithoutCrashing) {
  const OneElementArray a_txt("in\\a.txt", 1);
  const OneElementArray null_text(nullptr, 1);
  const OneElementArray empty_text("", 1);
  const OneElementArray negative("in\\a.txt", -1);
  const OneElementArray lowest("in\\a.txt", INTPTR_MIN);
  const OneElementArray zero("in\\a.txt", 0);
  const OneElementArray backslash_end("in\\", 1);
  const OneElementArray slash_end("in/", 1);
  const OneElementArray four_kib(k4KiB, 1);
  const OneElementArray long_name(k300, 1);
  const OneElementArray lone_lead(kLoneLead, 1);
  const OneElementArray slash_inside(kSlash, 1);
  const TarnwickPathArray no_elements{nullptr, nullptr, 3, 3, 0};
  const TarnwickPathArray none_at_all{nullptr, nullptr, 0, 0, 0};
  const auto check = Export::kCheckFile;
  const auto copy = Export::kMoveFile;
  const auto listed = Export::kMoveMultiFile;
  const auto create = Export::kCreateFolder;
  const auto folder = Export::kCopyMultiFile;

  // Wine drops a lead byte that ends a text, so there "in\a.txt\x81" is
  // "in\a.txt"; it says "file not found" (2) for a target longer than any
  // path, where the POSIX layer says the name is too long.
  const Case cases[] = {
      {"DoCheckFile(null)", check, nullptr, nullptr, nullptr, kZero, kSame},
      {"DoCheckFile(empty)", check, "", nullptr, nullptr, kZero, kSame},
      {"DoCheckFile(4 KiB)", check, k4KiB, nullptr, nullptr, kZero, kSame},
      {"DoCheckFile(300-byte name)", check, k300, nullptr, nullptr, kZero,
       kSame},
      {"DoCheckFile(lone lead byte)", check, kLoneLead, nullptr, nullptr, kZero,
       kOne},
      {"DoCheckFile(pattern ending in a lead byte)", check, "in\\*\x81",
       nullptr, nullptr, kZero, kOne},
      // Both systems take a slash in a search.
      {"DoCheckFile(slash)", check, kSlash, nullptr, nullptr, kOne, kSame},

      {"DoCheckPath(0)", Export::kCheckPath, nullptr, nullptr, nullptr, kOne,
       kSame},
      {"DoCheckPath(address)", Export::kCheckPath, "x", nullptr, nullptr, kOne,
       kSame},

      {"DoMoveFile(null, source)", copy, nullptr, "in\\a.txt", nullptr, kZero,
       kSame},
      {"DoMoveFile(target, null)", copy, "out.txt", nullptr, nullptr, kZero,
       kSame},
      {"DoMoveFile(null, null)", copy, nullptr, nullptr, nullptr, kZero, kSame},
      // Identical texts are one file: there is nothing to copy.
      {"DoMoveFile(empty, empty)", copy, "", "", nullptr, kOne, kSame},
      // An empty text names no folder: the path is what is missing.
      {"DoMoveFile(target, empty)", copy, "out.txt", "", nullptr, kZero, kSame},
      {"DoMoveFile(empty, source)", copy, "", "in\\a.txt", nullptr, kZero,
       kSame},
      {"DoMoveFile(4 KiB, source)", copy, k4KiB, "in\\a.txt", nullptr, kZero,
       kSourceNotFound},
      {"DoMoveFile(target, 4 KiB)", copy, "out.txt", k4KiB, nullptr, kZero,
       kSame},
      {"DoMoveFile(300-byte name, source)", copy, k300, "in\\a.txt", nullptr,
       kZero, kSourceNotFound},
      {"DoMoveFile(target, lone lead byte)", copy, "out.txt", kLoneLead,
       nullptr, kSourceNotFound, kOne},
      {"DoMoveFile(slash, slash)", copy, "in/copy.txt", kSlash, nullptr, kOne,
       kSame},

      {"DoMoveMultiFile(null, array)", listed, nullptr, nullptr, &a_txt.array,
       kZero, kSame},
      {"DoMoveMultiFile(folder, null)", listed, "out", nullptr, nullptr, kZero,
       kSame},
      {"DoMoveMultiFile(null, null)", listed, nullptr, nullptr, nullptr, kZero,
       kSame},
      {"DoMoveMultiFile(empty, count 0)", listed, "", nullptr, &zero.array,
       kOne, kSame},
      {"DoMoveMultiFile(count 0)", listed, "out", nullptr, &zero.array, kOne,
       kSame},
      {"DoMoveMultiFile(count 0, no elements)", listed, "out", nullptr,
       &none_at_all, kOne, kSame},
      {"DoMoveMultiFile(count -1)", listed, "out", nullptr, &negative.array,
       kOne, kSame},
      {"DoMoveMultiFile(lowest count)", listed, "out", nullptr, &lowest.array,
       kOne, kSame},
      {"DoMoveMultiFile(count 3, no elements)", listed, "out", nullptr,
       &no_elements, kZero, kSame},
      {"DoMoveMultiFile(null text)", listed, "out", nullptr, &null_text.array,
       kZero, kSame},
      {"DoMoveMultiFile(empty text)", listed, "out", nullptr, &empty_text.array,
       kZero, kSame},
      // No name: the source is the folder itself, the target the
      // destination folder. On Windows a slash is no separator of the
      // operations, so the name is "in/" and the target "out\in/": the copy
      // of a folder all the same, which the system refuses.
      {"DoMoveMultiFile(text ending in a backslash)", listed, "out", nullptr,
       &backslash_end.array, kTargetDenied, kSame},
      {"DoMoveMultiFile(text ending in a slash)", listed, "out", nullptr,
       &slash_end.array, kTargetDenied, kSame},
      {"DoMoveMultiFile(4 KiB text)", listed, "out", nullptr, &four_kib.array,
       kZero, kSame},
      {"DoMoveMultiFile(300-byte name)", listed, "out", nullptr,
       &long_name.array, kZero, kSame},
      {"DoMoveMultiFile(lone lead byte)", listed, "out", nullptr,
       &lone_lead.array, kSourceNotFound, kOne},
      // On Windows the name is "in/a.txt" and the target "out\in/a.txt",
      // whose folder out\in is not there.
      {"DoMoveMultiFile(slash inside)", listed, "out", nullptr,
       &slash_inside.array, kOne, kZero},
      {"DoMoveMultiFile(4 KiB folder)", listed, k4KiB, nullptr, &a_txt.array,
       kZero, kSame},
      {"DoMoveMultiFile(300-byte folder name)", listed, k300, nullptr,
       &a_txt.array, kZero, kSame},
      {"DoMoveMultiFile(folder ending in a lead byte)", listed, "out\x81",
       nullptr, &a_txt.array, kOne, kSame},
      // On Windows "out/sub" is one name, whose parent is not there.
      {"DoMoveMultiFile(slash in the folder)", listed, "out/sub", nullptr,
       &a_txt.array, kOne, kZero},

      {"DoCreateFolder(null)", create, nullptr, nullptr, nullptr, kZero, kSame},
      {"DoCreateFolder(empty)", create, "", nullptr, nullptr, kZero, kSame},
      {"DoCreateFolder(4 KiB)", create, k4KiB, nullptr, nullptr, kZero, kSame},
      {"DoCreateFolder(300-byte name)", create, k300, nullptr, nullptr, kZero,
       kSame},
      {"DoCreateFolder(lone lead byte)", create, "new\\dir\x81", nullptr,
       nullptr, kOne, kSame},
      {"DoCreateFolder(slash)", create, "pp/qq", nullptr, nullptr, kOne, kZero},

      {"DoCopyMultiFile(null, source)", folder, nullptr, "in", nullptr, kZero,
       kSame},
      {"DoCopyMultiFile(folder, null)", folder, "out", nullptr, nullptr, kZero,
       kSame},
      {"DoCopyMultiFile(null, null)", folder, nullptr, nullptr, nullptr, kZero,
       kSame},
      // On POSIX an empty text names no folder, and is refused; on Windows
      // these are the drive root's files onto themselves: nothing is copied.
      {"DoCopyMultiFile(empty, empty)", folder, "", "", nullptr, kZero, kOne},
      {"DoCopyMultiFile(4 KiB, source)", folder, k4KiB, "in", nullptr, kZero,
       kSame},
      // A source that lists nothing leaves nothing to copy.
      {"DoCopyMultiFile(folder, 4 KiB)", folder, "out", k4KiB, nullptr, kOne,
       kSame},
      {"DoCopyMultiFile(300-byte name, source)", folder, k300, "in", nullptr,
       kZero, kSame},
      {"DoCopyMultiFile(folder, 300-byte name)", folder, "out", k300, nullptr,
       kOne, kSame},
      {"DoCopyMultiFile(folder ending in a lead byte, source)", folder,
       "out\x81", "in", nullptr, kOne, kSame},
      {"DoCopyMultiFile(folder, source ending in a lead byte)", folder, "out",
       "in\x81", nullptr, kOne, kSame},
      {"DoCopyMultiFile(slash in the folder, source)", folder, "out/sub", "in",
       nullptr, kOne, kZero},
      {"DoCopyMultiFile(folder, source ending in a slash)", folder, "out",
       "in/", nullptr, kOne, kSame},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder data;
    tw_test::MakeFolder(data / "in");
    tw_test::WriteFile(data / "in\\a.txt", "a");
    tw_test::CurrentFolder inside(data.path());
    const tw_test::BoxedCall call =
        tw_test::CallWithBoxes([&] { return Call(c); });
    const Expected& expected =
        tw_test::kWindowsBuild && c.windows ? *c.windows : c.posix;
    EXPECT_EQ(call.answer, expected.answer);
    Strings texts;
    for (const tw_test::SeenBox& box : call.boxes) {
      EXPECT_EQ(box.caption, tw_test::kCaption);
      texts.push_back(box.text);
    }
    EXPECT_EQ(texts, expected.boxes);
    // The source stays (a call may add copies beside it).
    const Strings names = tw_test::ListNames(data / "in");
    EXPECT_NE(std::find(names.begin(), names.end(), "a.txt"), names.end());
    EXPECT_EQ(tw_test::ReadFile(data / "in\\a.txt"), "a");
  }
  std::printf("%zu bad inputs tried\n", std::size(cases));
}

}  // namespace
