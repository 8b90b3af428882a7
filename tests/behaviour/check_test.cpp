/*
 * Drives DoCheckFile over plain names, masks and relative texts, checking that a miss answers 0
 * without a box, and DoCheckPath over integers and a pointer passed as one.
 */
#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::ScratchFolder;

TEST(DoCheckFileTest, AnswersWhetherTheSearchFindsAnything) {
  ScratchFolder data;
  tw_test::WriteFile(data / "a.txt", "a");
  tw_test::WriteFile(data / "README", "r");
  tw_test::MakeFolder(data / "sub");
  tw_test::MakeFolder(data / "empty");
  // A folder answers 1 under its bare name and 0 with a trailing separator, which leaves no last
  // component to search for. The mask *.* answers 1 even in an empty folder.
  const struct {
    std::string text;
    std::int32_t answer;
  } cases[] = {
      {data / "a.txt", 1},      {data / "sub", 1},
      {data / "sub\\", 0},      {"", 0},
      {data / "*.txt", 1},      {data / "?.txt", 1},
      {data / "*.zzz", 0},      {data / "READ*", 1},
      {data / "empty\\*.*", 1}, {data / "missing\\a.txt", 0},
      {data / "missing", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const tw_test::BoxedCall call =
        tw_test::CallWithBoxes([&] { return DoCheckFile(c.text.c_str()); });
    EXPECT_EQ(call.answer, c.answer);
    EXPECT_TRUE(call.boxes.empty());
  }
}

TEST(DoCheckFileTest, RelativeTextsAreLookedUpInTheCurrentFolder) {
  ScratchFolder data;
  tw_test::WriteFile(data / "here.txt", "");
  tw_test::CurrentFolder inside(data.path());
  EXPECT_EQ(DoCheckFile("here.txt"), 1);
  EXPECT_EQ(DoCheckFile("*.txt"), 1);
  EXPECT_EQ(DoCheckFile("there.txt"), 0);
}

TEST(DoCheckPathTest, AlwaysAnswersOne) {
  static const char kMissing[] = "no\\such\\path";
  // The pointer to a missing path goes in as an integer and still gets 1, so that answer tells
  // nothing about the path.
  for (intptr_t value : {intptr_t{0}, intptr_t{1}, intptr_t{-1},
                         reinterpret_cast<intptr_t>(kMissing)})
    EXPECT_EQ(DoCheckPath(value), 1);
}

}  // namespace
