/*
 * Checks DoCopyMultiFile, which copies the visible files directly inside one folder into another,
 * making the destination when it is missing. The fixture lays out a source with one entry of each
 * kind that matters, and the tests vary the destination, the source's spelling and what stands in
 * the way. Results are read from the answer, the boxes shown and the names listed in both folders.
 * A source with nothing to copy counts as success; a refused target ends the call with 0.
 */
#include <string>
#include <vector>

#include "behaviour/expect_boxes.h"
#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::BoxedCall;
using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

BoxedCall CopyMultiFile(const std::string& destination,
                        const std::string& source,
                        const std::vector<tw_test::Press>& presses = {}) {
  return tw_test::CallWithBoxes(
      [&] { return DoCopyMultiFile(destination.c_str(), source.c_str()); },
      presses);
}

// A small source folder: a plain, a hidden and a read-only file,
// a file without a dot, and a subfolder with a file of its own.
class DoCopyMultiFileTest : public testing::Test {
 protected:
  // Built from data, so data must stay declared before in: members are initialised in the order of
  // their declaration.
  DoCopyMultiFileTest() : in(data / "in") {
    tw_test::MakeFolder(in);
    tw_test::WriteFile(in + "\\a.txt", "a");
    tw_test::WriteFile(in + "\\b.txt", "b");
    tw_test::SetHidden(in + "\\b.txt");
    tw_test::WriteFile(in + "\\r.txt", "r");
    tw_test::SetReadOnly(in + "\\r.txt", true);
    tw_test::WriteFile(in + "\\README", "readme");
    tw_test::MakeFolder(in + "\\sub");
    tw_test::WriteFile(in + "\\sub\\d.txt", "d");
  }
  // The body runs before the members are destroyed, so r.txt is writable again by the time data
  // goes; Windows does not delete a read-only file.
  ~DoCopyMultiFileTest() override {
    tw_test::SetReadOnly(in + "\\r.txt", false);
  }
  ScratchFolder data;
  const std::string in;
  // In the order ListNames gives, capitals first. It holds the hidden b.txt as well, so a b.txt
  // missing from a destination was not copied, rather than not listed.
  const Strings everything_in{"README", "a.txt", "b.txt", "r.txt", "sub"};
};

TEST_F(DoCopyMultiFileTest, CopiesTheVisibleFilesOfOneLevel) {
  // Neither x nor out exists at first, so the call has to make two levels.
  const std::string out = data / "x\\out";
  const struct {
    std::string destination;
    std::string source;
  } cases[] = {{out, in}, {out + "\\", in + "\\"}, {out + "\\\\", in + "\\\\"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // Removes x as well as out, so each spelling of the pair starts again with both levels
    // missing.
    tw_test::RemoveTree(data / "x");
    const BoxedCall call = CopyMultiFile(c.destination, c.source);
    EXPECT_EQ(call.answer, 1);
    EXPECT_TRUE(call.boxes.empty());
    // The hidden b.txt and the folder sub are left out, while the read-only r.txt is copied like a
    // plain file.
    EXPECT_EQ(tw_test::ListNames(out), (Strings{"README", "a.txt", "r.txt"}));
    EXPECT_EQ(tw_test::ReadFile(out + "\\README"), "readme");
  }
  EXPECT_EQ(tw_test::ListNames(in), everything_in);
}

TEST_F(DoCopyMultiFileTest, NothingToCopyAnswersOneAndMakesTheDestination) {
  tw_test::MakeFolder(data / "empty");
  tw_test::MakeFolder(data / "folders");
  tw_test::MakeFolder(data / "folders\\sub");
  tw_test::WriteFile(data / "folders\\hidden", "");
  tw_test::SetHidden(data / "folders\\hidden");
  tw_test::WriteFile(data / "file", "");
  // A source that is missing, or is a file, gets the same answer as an empty folder: 1, no box,
  // and a destination made all the same.
  for (const char* source : {"empty", "folders", "missing", "file"}) {
    SCOPED_TRACE(source);
    tw_test::RemoveTree(data / "out");
    const BoxedCall call = CopyMultiFile(data / "out", data / source);
    EXPECT_EQ(call.answer, 1);
    EXPECT_TRUE(call.boxes.empty());
    EXPECT_TRUE(tw_test::IsFolder(data / "out"));
    EXPECT_TRUE(tw_test::ListNames(data / "out").empty());
  }
}

TEST_F(DoCopyMultiFileTest, SameFolderChangesNothing) {
  for (const std::string& destination : {in, in + "\\"}) {
    const BoxedCall call = CopyMultiFile(destination, in);
    EXPECT_EQ(call.answer, 1);
    EXPECT_TRUE(call.boxes.empty());
  }
  EXPECT_EQ(tw_test::ListNames(in), everything_in);
  EXPECT_EQ(tw_test::ReadFile(in + "\\a.txt"), "a");
}

TEST_F(DoCopyMultiFileTest, DestinationInsideTheSourceGetsEachFileOnce) {
  // The destination appears inside the folder being copied. Neither it nor sub may turn up in the
  // result, since only files of the one level are taken.
  const BoxedCall call = CopyMultiFile(in + "\\out", in);
  EXPECT_EQ(call.answer, 1);
  EXPECT_EQ(tw_test::ListNames(in + "\\out"),
            (Strings{"README", "a.txt", "r.txt"}));
}

TEST_F(DoCopyMultiFileTest, DestinationThatIsAFileFails) {
  tw_test::WriteFile(data / "out", "a file");
  const BoxedCall call = CopyMultiFile(data / "out", in);
  EXPECT_EQ(call.answer, 0);
  EXPECT_TRUE(call.boxes.empty());
  EXPECT_EQ(tw_test::ReadFile(data / "out"), "a file");
}

TEST_F(DoCopyMultiFileTest, RefusedTargetStopsTheCopyKeepingEarlierOnes) {
  if (tw_test::kWindowsBuild)
    GTEST_SKIP() << "Wine replaces read-only targets when run as root";
  tw_test::MakeFolder(data / "out");
  // Every visible file's target exists read-only, so the first copy the
  // search comes to is refused and no later one is attempted.
  for (const char* name : {"README", "a.txt", "r.txt"}) {
    tw_test::WriteFile(data / "out\\" + name, "old");
    tw_test::SetReadOnly(data / "out\\" + name, true);
  }
  const BoxedCall call = CopyMultiFile(
      data / "out", in, {tw_test::Press::Key(tw_test::Button::kCancel)});
  EXPECT_EQ(call.answer, 0);
  // One notice for three refused targets: had the copy gone on after the first, there would be
  // more.
  tw_test::ExpectNotices(call, {tw_test::kTargetDenied});
  for (const char* name : {"README", "a.txt", "r.txt"})
    EXPECT_EQ(tw_test::ReadFile(data / "out\\" + name), "old");
}

}  // namespace
