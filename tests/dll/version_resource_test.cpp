// The version resource, as Explorer's property page and installers read it
// through the system's version API.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "dll/loaded_dll.h"
#include "gtest/gtest.h"

namespace tw_test {
namespace {

// Copies the DLL's whole version block into block_ before each test. VerQueryValueA hands out
// pointers into that buffer, so what Query returns needs no freeing, but is good only while block_
// is neither resized nor destroyed.
class VersionResource : public testing::Test {
 protected:
  void SetUp() override {
    // Loaded only to learn the file's path; the version calls below go by that path, so the module
    // may be released when SetUp returns.
    LoadedDll dll;
    ASSERT_NE(dll.module(), nullptr)
        << "LoadLibraryA failed with " << dll.load_error();
    const std::string path = ModulePath(dll.module());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version resource in " << path;
    block_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block_.data()));
  }

  // The value under `key`, or null when there is none.
  const void* Query(const std::string& key, UINT* length) {
    void* value = nullptr;
    *length = 0;
    if (!VerQueryValueA(block_.data(), key.c_str(), &value, length))
      return nullptr;
    return value;
  }

  std::vector<char> block_;
};

TEST_F(VersionResource, FixedPartIsVersion1_0_0_1OfA32BitWindowsDll) {
  UINT length = 0;
  const auto* fixed =
      static_cast<const VS_FIXEDFILEINFO*>(Query("\\", &length));
  ASSERT_NE(fixed, nullptr);
  // Checked before the fields are read, since a shorter value would put some of them past its end.
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first: MAKELONG(0, 1) is 0x00010000, major 1 above minor 0, while
  // MAKELONG(1, 0) is plain 1.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));  // .0.1
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
}

// One language only: Simplified Chinese (0x0804) with Unicode strings.
TEST_F(VersionResource, TranslationIsSimplifiedChineseUnicodeOnly) {
  UINT length = 0;
  const auto* words =
      static_cast<const WORD*>(Query("\\VarFileInfo\\Translation", &length));
  ASSERT_NE(words, nullptr);
  // A translation is a language word and a code page word, so one pair is 4 bytes; a second
  // language would make it 8.
  ASSERT_EQ(length, 2 * sizeof(WORD));
  EXPECT_EQ(words[0], 0x0804);
  // 1200 is 0x04B0, the second half of the 080404B0 key that the string tests look under.
  EXPECT_EQ(words[1], 1200);
}

struct StringCase {
  const char* name;
  const char* value;
};

const StringCase kStrings[] = {
    {"CompanyName", ""},
    {"FileDescription", "_Tarnwick DLL"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "_Tarnwick"},
    {"LegalCopyright", "Copyright (C) 2026 Tarnwick developers. MIT License."},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "_Tarnwick.DLL"},
    {"ProductName", "_Tarnwick Dynamic Link Library"},
    {"ProductVersion", "1, 0, 0, 1"},
};

class VersionString : public VersionResource,
                      public testing::WithParamInterface<StringCase> {};

TEST_P(VersionString, HasItsValue) {
  UINT length = 0;
  const auto* text = static_cast<const char*>(Query(
      std::string("\\StringFileInfo\\080404B0\\") + GetParam().name, &length));
  ASSERT_NE(text, nullptr) << GetParam().name << " is missing";
  // The length counts characters, with the terminating NUL when there is
  // one; what a reader shows is the text up to that NUL.
  EXPECT_EQ(std::string(text, strnlen(text, length)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    AllValues, VersionString, testing::ValuesIn(kStrings),
    [](const testing::TestParamInfo<StringCase>& param_info) {
      // gtest wants these names unique and made of letters, digits and underscores, so a new row's
      // key must be too.
      return std::string(param_info.param.name);
    });

TEST_F(VersionResource, NoStringTableForAnotherLanguage) {
  UINT length = 0;
  // Each key differs from 080404B0 in one half: 0409 is US English, and 03A8 is code page 936 in
  // place of 1200.
  EXPECT_EQ(Query("\\StringFileInfo\\040904B0\\FileDescription", &length),
            nullptr);
  EXPECT_EQ(Query("\\StringFileInfo\\080403A8\\FileDescription", &length),
            nullptr);
}

}  // namespace
}  // namespace tw_test
