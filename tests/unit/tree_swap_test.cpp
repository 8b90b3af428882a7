// The tree deletion while another program rearranges the tree, on both
// backends: a folder of the tree renamed away and a folder from outside
// renamed into its place, at the moments the walk is most exposed. Made
// with rename alone, which both systems offer, so the Windows build runs it
// under Wine too, where the walk holds each folder open against renames;
// there a Unix program, which no Windows share mode binds, also swaps a
// held folder for a symbolic link.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "core/delete_ops.h"
#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/scratch.h"

namespace {

using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

bool Rename(const std::string& from, const std::string& to) {
  return std::rename(tw_test::Native(from).c_str(),
                     tw_test::Native(to).c_str()) == 0;
}

class TreeSwapTest : public testing::Test {
 protected:
  TreeSwapTest() {
    tw_test::MakeFolder(outside);
    tw_test::WriteFile(outside + "\\f", "alive");
    tw_test::WriteFile(outside + "\\plain", "alive");
    tw_test::MakeFolder(tree);
    tw_test::WriteFile(tree + "\\one", "");
    tw_test::MakeFolder(tree + "\\sub");
    tw_test::WriteFile(tree + "\\sub\\f", "in the tree");
  }
  // Just before the call, the subfolder is renamed out of the tree and the
  // outside folder into its place, where the system lets both happen: a
  // folder the walk holds open may refuse to be renamed.
  void SwapBefore(tw_test::FaultPlatform& platform,
                  tw_test::Operation operation, const std::string& path) {
    platform.Before(operation, path, [this] {
      if (Rename(tree + "\\sub", data / "parked"))
        swapped = Rename(outside, tree + "\\sub");
    });
  }
  // The outside folder, wherever the swap left it, holds all it held.
  void ExpectOutsideWhole() {
    const std::string now = swapped ? tree + "\\sub" : outside;
    EXPECT_EQ(tw_test::ListNames(now), (Strings{"f", "plain"}));
    EXPECT_EQ(tw_test::ReadFile(now + "\\f"), "alive");
    EXPECT_EQ(tw_test::ReadFile(now + "\\plain"), "alive");
  }
  ScratchFolder data;
  const std::string outside = data / "outside";
  const std::string tree = data / "tree";
  bool swapped = false;
};

// After the walk listed the subfolder and before it searches it: what is
// there by then is not the folder that was listed, and is not entered.
TEST_F(TreeSwapTest, FolderRenamedIntoPlaceBeforeItIsSearched) {
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes(std::vector<int>(8, tw::box::kOk));
  SwapBefore(platform, tw_test::Operation::kStartSearch, tree + "\\sub\\*.*");
  tw::DeleteFolderTree(tree);
  ExpectOutsideWhole();
  EXPECT_FALSE(tw_test::Exists(tree + "\\one"));
}

// After the walk opened the subfolder and before it deletes a file in it:
// the deletion lands in the folder the walk opened, or the rename is
// refused while the walk holds it.
TEST_F(TreeSwapTest, FolderRenamedIntoPlaceBeforeAFileInItIsDeleted) {
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes(std::vector<int>(8, tw::box::kOk));
  SwapBefore(platform, tw_test::Operation::kRemoveFile, tree + "\\sub\\f");
  tw::DeleteFolderTree(tree);
  ExpectOutsideWhole();
  EXPECT_FALSE(tw_test::Exists(swapped ? data / "parked\\f" : tree));
}

#ifdef _WIN32
// The Unix path of a path of the Wine prefix; empty outside Wine.
std::string UnixPath(const std::string& path) {
  using Convert = char*(CDECL*)(const WCHAR*);
  const auto convert =
      reinterpret_cast<Convert>(reinterpret_cast<void*>(::GetProcAddress(
          ::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return std::string();
  std::wstring wide(path.size() + 1, L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(),
                        static_cast<int>(wide.size()));
  char* unix_path = convert(wide.c_str());
  if (unix_path == nullptr) return std::string();
  std::string converted = unix_path;
  ::HeapFree(::GetProcessHeap(), 0, unix_path);
  return converted;
}

// Runs a shell command line as a Unix process (Wine starts a Unix program
// that CreateProcess names) and answers whether it succeeded. Wine cannot
// wait for a Unix process, so the command leaves `done` behind when it
// succeeds, and that is what is waited for, a bounded time.
bool RunUnixShell(const std::string& command, const std::string& done) {
  std::string line =
      "/bin/sh -c \"" + command + " && touch '" + UnixPath(done) + "'\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  for (int poll = 0; poll < 2000; ++poll) {
    if (::GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES)
      return true;
    ::Sleep(10);
  }
  return false;
}

// The walk holds the subfolder open and is about to delete a file in it
// when a Unix program renames the subfolder away and puts a symbolic link
// to the outside folder in its place: the deletion still lands in the
// folder the walk holds, and the outside file of that name stays.
TEST_F(TreeSwapTest, UnixProgramSwapsAHeldFolderForALink) {
  const std::string sub = UnixPath(tree + "\\sub");
  if (sub.empty()) GTEST_SKIP() << "not under Wine";
  const std::string command = "mv '" + sub + "' '" + UnixPath(data / "parked") +
                              "' && ln -s '" + UnixPath(outside) + "' '" + sub +
                              "'";
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes(std::vector<int>(8, tw::box::kOk));
  platform.Before(tw_test::Operation::kRemoveFile, tree + "\\sub\\f", [&] {
    ASSERT_TRUE(RunUnixShell(command, data / "swapped")) << command;
  });
  tw::DeleteFolderTree(tree);
  ExpectOutsideWhole();
  // Whether the parked file went is Wine's to say: it deletes a file at its
  // last close by the name it was opened under, and only when that name
  // still holds that file. The walk promises that nothing outside the tree
  // goes, not that the tree goes whatever others do.
}
#endif

}  // namespace
