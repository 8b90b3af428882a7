// A host linked the usual way: the public header's dllimport stdcall
// declarations and Tarnwick.lib, whose decorated symbols must bind to the
// DLL's plain names when the program is loaded.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "dll/loaded_dll.h"
#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace tw_test {
namespace {

template <typename Function>
std::uintptr_t AddressOfImport(Function* function) {
  return reinterpret_cast<std::uintptr_t>(function);
}

TEST(ImportLibrary, BindsEachDeclarationToThePlainExport) {
  const HMODULE module = GetModuleHandleA(kDllName);
  ASSERT_NE(module, nullptr) << "the program was not linked to " << kDllName;
  const std::uintptr_t imported[] = {
      AddressOfImport(&DoCheckFile),    AddressOfImport(&DoCheckPath),
      AddressOfImport(&DoMoveFile),     AddressOfImport(&DoMoveMultiFile),
      AddressOfImport(&DoCreateFolder), AddressOfImport(&DoCopyMultiFile),
  };
  for (std::size_t i = 0; i < std::size(kExports); ++i)
    EXPECT_EQ(imported[i], AddressOf(GetProcAddress(module, kExports[i].name)))
        << kExports[i].name;
}

// Any of these showing a box would be a wrong answer; the watcher keeps it
// from blocking the program.
std::int32_t WithoutBoxes(const std::function<std::int32_t()>& call) {
  const BoxedCall boxed = CallWithBoxes(call);
  EXPECT_TRUE(boxed.boxes.empty());
  return boxed.answer;
}

TEST(ImportLibrary, CallsThroughTheHeaderAnswer) {
  ScratchFolder scratch;
  const std::string same = scratch / "same.txt";
  const std::string made = scratch / "made\\deeper";
  tarnwick::PathList none;
  EXPECT_EQ(WithoutBoxes([] { return DoCheckPath(0); }), 1);
  EXPECT_EQ(WithoutBoxes([&] { return DoCheckFile(scratch.path().c_str()); }),
            1);
  EXPECT_EQ(
      WithoutBoxes([&] { return DoCheckFile((scratch / "missing").c_str()); }),
      0);
  EXPECT_EQ(
      WithoutBoxes([&] { return DoMoveFile(same.c_str(), same.c_str(), 0); }),
      1);
  EXPECT_EQ(WithoutBoxes([&] { return DoCreateFolder(made.c_str()); }), 1);
  EXPECT_TRUE(IsFolder(made));
  EXPECT_EQ(WithoutBoxes([&] {
              return DoMoveMultiFile(scratch.path().c_str(), 0, none.Array(),
                                     0);
            }),
            1);
  EXPECT_EQ(WithoutBoxes([&] {
              return DoCopyMultiFile((scratch / "copy").c_str(),
                                     (scratch / "made").c_str());
            }),
            1);
  EXPECT_TRUE(IsFolder(scratch / "copy"));
}

}  // namespace
}  // namespace tw_test
