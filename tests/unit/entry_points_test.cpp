// The exported operations' frame: whatever goes wrong below, an answer of 0
// and nothing left open.
#include <new>
#include <string>

#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::FaultPlatform;

// Each case throws from inside a platform call that the exported function makes. The exception
// must end there as a 0, since one that got out would fail the test before the comparison.
TEST(EntryPointsTest, ExhaustedMemoryAnswersZeroAndClosesTheSearch) {
  tw_test::ScratchFolder data;
  tw_test::MakeFolder(data / "in");
  tw_test::WriteFile(data / "in\\a", "");
  const std::string out = data / "out";
  tarnwick::PathList list{data / "in\\a"};
  const struct {
    tw_test::Operation operation;  // the call that runs out of memory
    std::string path;
    // A plain function pointer, which only lambdas without captures convert to, so the paths and
    // the list are passed in as arguments.
    int (*call)(const std::string& in, const std::string& out,
                tarnwick::PathList& list);
  } cases[] = {
      {tw_test::Operation::kMakeDirectory, out,
       [](const std::string&, const std::string& to, tarnwick::PathList&) {
         return static_cast<int>(DoCreateFolder(to.c_str()));
       }},
      {tw_test::Operation::kStartSearch, data / "in\\*.*",
       [](const std::string& from, const std::string&, tarnwick::PathList&) {
         // This has to spell the same pattern as the path in the case's row, or the throwing hook
         // would not match the search. The temporary string lives until the call returns.
         return static_cast<int>(DoCheckFile((from + "\\*.*").c_str()));
       }},
      {tw_test::Operation::kCopy, data / "in\\a",
       [](const std::string& from, const std::string& to, tarnwick::PathList&) {
         return static_cast<int>(DoCopyMultiFile(to.c_str(), from.c_str()));
       }},
      {tw_test::Operation::kCopy, data / "in\\a",
       [](const std::string&, const std::string& to,
          tarnwick::PathList& files) {
         return static_cast<int>(
             DoMoveMultiFile(to.c_str(), 0, files.Array(), 0));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(tw_test::OperationName(c.operation));
    FaultPlatform platform;
    platform.Before(c.operation, c.path, [] { throw std::bad_alloc(); });
    EXPECT_EQ(c.call(data / "in", out, list), 0);
    EXPECT_EQ(platform.OpenSearches(), 0);
  }
}

TEST(EntryPointsTest, CheckFileClosesItsSearch) {
  tw_test::ScratchFolder data;
  tw_test::WriteFile(data / "a", "");
  FaultPlatform platform;
  EXPECT_EQ(DoCheckFile((data / "*").c_str()), 1);
  EXPECT_EQ(DoCheckFile((data / "zzz*").c_str()), 0);
  // Two searches were really started, one with a match and one without, so the zero below cannot
  // come from never having opened any.
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kStartSearch).size(), 2u);
  EXPECT_EQ(platform.OpenSearches(), 0);
}

}  // namespace
