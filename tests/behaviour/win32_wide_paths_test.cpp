// The DLL past MAX_PATH and with names its code page cannot spell, called as
// a host calls it. The fixtures are made and read with wide "\\?\" calls of
// the test's own, so that they reach what the ANSI calls cannot. The program
// runs once under code page 936 and once under 1252 (the Wine locale the
// test command gives it).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/expected_texts.h"
#include "support/long_paths_win32.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::Long;
using tw_test::ScratchFolder;
using tw_test::WideNames;

// Runs an export, failing the test on any box it shows (each is answered).
std::int32_t WithoutBoxes(const std::function<std::int32_t()>& call) {
  const tw_test::BoxedCall called = tw_test::CallWithBoxes(call);
  EXPECT_TRUE(called.boxes.empty()) << called.boxes.size() << " boxes shown";
  return called.answer;
}

// A scratch folder whose insides the test removes with wide calls, as the
// ANSI removal of the scratch folder cannot reach them.
class WidePathsTest : public testing::Test {
 protected:
  ~WidePathsTest() override {
    for (const std::wstring& name : tw_test::ListLong(Long(scratch.path())))
      tw_test::RemoveLong(Long(scratch.path(), name));
  }

  std::string Deep(std::size_t length, char letter) const {
    return tw_test::DeepBelow(scratch.path(), length, letter);
  }

  ScratchFolder scratch;
};

// ---- Long paths
// --------------------------------------------------------------

TEST_F(WidePathsTest, AThousandByteFolderIsCopiedWholeIntoANewLongFolder) {
  const std::string source = Deep(1000, 's');
  const std::string target = Deep(600, 't');
  ASSERT_EQ(source.size(), 1000u);
  tw_test::MakeLongChain(source);
  WideNames names;
  for (int i = 0; i < 100; ++i) {
    // One without a dot: "*.*" takes it past MAX_PATH too.
    const std::string name =
        "f" + std::to_string(100 + i) + (i == 0 ? "" : ".txt");
    tw_test::WriteLong(Long(source + "\\" + name), "content " + name);
    names.emplace_back(name.begin(), name.end());
  }
  EXPECT_EQ(WithoutBoxes([&] {
              return DoCopyMultiFile(target.c_str(), source.c_str());
            }),
            1);
  EXPECT_EQ(tw_test::ListLong(Long(target)), names);
  EXPECT_EQ(DoCheckFile((source + "\\f1*.txt").c_str()), 1);
  EXPECT_EQ(DoCheckFile((source + "\\g*").c_str()), 0);
  for (const std::wstring& name : names)
    EXPECT_EQ(tw_test::ReadLong(Long(target, name)),
              "content " + std::string(name.begin(), name.end()));
}

TEST_F(WidePathsTest, DoCreateFolderMakesAThousandByteChain) {
  const std::string chain = Deep(1000, 'c');
  EXPECT_EQ(WithoutBoxes([&] { return DoCreateFolder(chain.c_str()); }), 1);
  const DWORD attributes = ::GetFileAttributesW(Long(chain).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(WidePathsTest, AFileInA300ByteFolderIsCopiedAndReplaced) {
  const std::string folder = Deep(300, 'd');
  tw_test::MakeLongChain(folder);
  const std::string source = folder + "\\s.txt";
  const std::string target = folder + "\\t.txt";
  tw_test::WriteLong(Long(source), "new content");
  tw_test::WriteLong(Long(target), "old content");
  EXPECT_EQ(WithoutBoxes(
                [&] { return DoMoveFile(target.c_str(), source.c_str(), 0); }),
            1);
  EXPECT_EQ(tw_test::ReadLong(Long(target)), "new content");
  EXPECT_EQ(tw_test::ListLong(Long(folder)), (WideNames{L"s.txt", L"t.txt"}));
}

// The batch copy of listed files into a missing folder past MAX_PATH makes
// the whole chain and every copy.
TEST_F(WidePathsTest, ListedFilesAreCopiedIntoANewFolderPastMaxPath) {
  const std::string source = Deep(400, 's');
  const std::string target = Deep(700, 't');
  tw_test::MakeLongChain(source);
  tarnwick::PathList list;
  for (const char* name : {"a.txt", "b.txt", "c"}) {
    tw_test::WriteLong(Long(source + "\\" + name), name);
    list.Add(source + "\\" + name);
  }
  EXPECT_EQ(WithoutBoxes([&] {
              return DoMoveMultiFile(target.c_str(), 0, list.Array(), 0);
            }),
            1);
  EXPECT_EQ(tw_test::ListLong(Long(target)),
            (WideNames{L"a.txt", L"b.txt", L"c"}));
  EXPECT_EQ(tw_test::ReadLong(Long(target, L"b.txt")), "b.txt");
}

// Under code page 936 a chain of GBK components past MAX_PATH is made with
// the characters the host meant, double-byte steps and all.
TEST_F(WidePathsTest, AChainOfGbkNamesPastMaxPathIsMadeUnderCodePage936) {
  if (::GetACP() != 936) GTEST_SKIP() << "code page " << ::GetACP();
  // "\xb2\xe2\xca\xd4" is 测试; "\x81\x5c" a character whose trail byte is
  // a backslash.
  std::string chain = scratch.path();
  std::wstring wide = Long(scratch.path());
  for (int level = 0; level < 8; ++level) {
    chain += "\\";
    wide += L"\\";
    for (int i = 0; i < 20; ++i) {
      chain += "\xb2\xe2\xca\xd4\x81\x5c";
      wide += L"\u6d4b\u8bd5\u4e57";
    }
  }
  ASSERT_GT(chain.size(), 900u);
  EXPECT_EQ(WithoutBoxes([&] { return DoCreateFolder(chain.c_str()); }), 1);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

// ---- Names the code page cannot spell ------------------------------------

// Each name's content is the name's position, so a file copied under
// another's name shows.
void ExpectCopiedUnderTheirNames(const ScratchFolder& scratch,
                                 const WideNames& names) {
  const std::string in = scratch / "in";
  const std::string out = scratch / "out";
  ASSERT_TRUE(::CreateDirectoryW(Long(in).c_str(), nullptr));
  for (std::size_t i = 0; i < names.size(); ++i)
    tw_test::WriteLong(Long(in, names[i]), "file " + std::to_string(i));
  ASSERT_EQ(tw_test::ListLong(Long(in)).size(), names.size());
  EXPECT_EQ(
      WithoutBoxes([&] { return DoCopyMultiFile(out.c_str(), in.c_str()); }),
      1);
  WideNames sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(tw_test::ListLong(Long(out)), sorted);
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(tw_test::ReadLong(Long(out, names[i])),
              "file " + std::to_string(i));
}

TEST_F(WidePathsTest, NamesOutsideTheCodePageAreCopiedUnderTheirOwnNames) {
  ExpectCopiedUnderTheirNames(
      scratch, {L"plain.txt", L"\u00f1and\u00fa.txt", L"\u00f6l.txt",
                L"\ud55c\uad6d\uc5b4.txt", L"\u0639\u0631\u0628\u064a.txt",
                L"\U0001F600.txt", L"\u4e2d\u6587.txt"});
}

TEST_F(WidePathsTest, NamesEndingInADotOrASpaceAndDeviceNamesAreCopied) {
  ExpectCopiedUnderTheirNames(scratch, {L"a.", L"b ", L"c. .", L"CON",
                                        L"nul.txt", L"Com1.log", L"plain.txt"});
}

// Under code page 1252 the ANSI listing best-fits both to "a.txt".
TEST_F(WidePathsTest, LookAlikesStayThreeFiles) {
  ExpectCopiedUnderTheirNames(scratch,
                              {L"a.txt", L"\u0101.txt", L"\u03b1.txt"});
}

// ---- Notices under any code page -------------------------------------------

// The box shows the Chinese text as written (read back wide and encoded as
// GBK), under 1252 as under 936.
TEST_F(WidePathsTest, ANoticeShowsItsChineseTextUnderAnyCodePage) {
  const std::string missing = scratch / "missing.txt";
  const std::string target = scratch / "t.txt";
  const tw_test::BoxedCall called = tw_test::CallWithBoxes(
      [&] { return DoMoveFile(target.c_str(), missing.c_str(), 0); });
  EXPECT_EQ(called.answer, 0);
  ASSERT_EQ(called.boxes.size(), 1u);
  EXPECT_EQ(called.boxes[0].caption, tw_test::kCaption);
  EXPECT_EQ(called.boxes[0].text, tw_test::kSourceNotFound);
}

}  // namespace
