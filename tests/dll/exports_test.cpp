// The names and ordinals a host finds in Tarnwick.dll, and the PE image
// around them.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "dll/loaded_dll.h"
#include "gtest/gtest.h"

namespace tw_test {
namespace {

class DllImage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dll_.module(), nullptr)
        << "LoadLibraryA(\"" << kDllName << "\") failed with "
        << dll_.load_error();
    // Read with the other kind's structures, every table would be misread.
    ASSERT_TRUE(dll_.IsOfThisBuildsKind())
        << "optional header magic " << std::hex
        << dll_.Headers().OptionalHeader.Magic;
  }
  LoadedDll dll_;
};

// The loader took the copy beside the program, as it would for a host.
TEST_F(DllImage, IsTheCopyBesideTheProgram) {
  std::string dll_folder = FolderOf(ModulePath(dll_.module()));
  std::string program_folder = FolderOf(ModulePath(nullptr));
  for (std::string* folder : {&dll_folder, &program_folder})
    std::transform(folder->begin(), folder->end(), folder->begin(),
                   [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(dll_folder, program_folder);
}

TEST_F(DllImage, EachExportResolvesByNameAndByItsOrdinal) {
  for (std::size_t i = 0; i < std::size(kExports); ++i) {
    const WORD ordinal = static_cast<WORD>(i + 1);
    SCOPED_TRACE(std::string(kExports[i].name) + " @" +
                 std::to_string(ordinal));
    const FARPROC by_name = GetProcAddress(dll_.module(), kExports[i].name);
    const FARPROC by_ordinal =
        GetProcAddress(dll_.module(), MAKEINTRESOURCEA(ordinal));
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(AddressOf(by_ordinal), AddressOf(by_name));
  }
}

TEST_F(DllImage, NoOrdinalBeyondTheSix) {
  EXPECT_EQ(GetProcAddress(dll_.module(), MAKEINTRESOURCEA(7)), nullptr);
}

// Hosts ask for the plain names; the stdcall decorations must not be
// exported beside them, nor names that differ in case.
TEST_F(DllImage, DecoratedNamesDoNotResolve) {
  for (const ExportShape& shape : kExports) {
    const std::string suffix = "@" + std::to_string(shape.argument_bytes);
    for (const std::string& name :
         {"_" + std::string(shape.name) + suffix, shape.name + suffix,
          "_" + std::string(shape.name)}) {
      EXPECT_EQ(GetProcAddress(dll_.module(), name.c_str()), nullptr) << name;
    }
  }
  EXPECT_EQ(GetProcAddress(dll_.module(), "docheckfile"), nullptr);
}

TEST_F(DllImage, ExportDirectoryNamesTheModuleAndOnlyTheSix) {
  const IMAGE_DATA_DIRECTORY& entry =
      dll_.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(entry.VirtualAddress, 0u);
  const auto& exports = *dll_.At<IMAGE_EXPORT_DIRECTORY>(entry.VirtualAddress);
  EXPECT_STREQ(dll_.TextAt(exports.Name), kDllName);
  EXPECT_EQ(exports.Base, 1u);
  EXPECT_EQ(exports.NumberOfFunctions, std::size(kExports));
  ASSERT_EQ(exports.NumberOfNames, std::size(kExports));

  const DWORD* names = dll_.At<DWORD>(exports.AddressOfNames);
  const WORD* ordinals = dll_.At<WORD>(exports.AddressOfNameOrdinals);
  for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
    const std::string name = dll_.TextAt(names[i]);
    ASSERT_LT(ordinals[i], std::size(kExports)) << name;
    // The ordinal table is relative to the base: index 0 is ordinal 1.
    EXPECT_EQ(name, kExports[ordinals[i]].name);
  }
}

// A 32-bit DLL (i386, PE32) for 32-bit hosts, a 64-bit one (x86-64, PE32+)
// for 64-bit hosts.
TEST_F(DllImage, HeaderIsADllOfThisBuildsKindWithAslrAndNx) {
  const IMAGE_NT_HEADERS& headers = dll_.Headers();
  EXPECT_EQ(headers.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(headers.FileHeader.Machine, kMachine);
  EXPECT_NE(headers.FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
  ASSERT_EQ(headers.OptionalHeader.Magic, kOptionalHeaderMagic);
  EXPECT_NE(headers.OptionalHeader.DllCharacteristics &
                IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE,
            0);
  EXPECT_NE(headers.OptionalHeader.DllCharacteristics &
                IMAGE_DLLCHARACTERISTICS_NX_COMPAT,
            0);
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  return text;
}

// A host needs nothing but Windows itself: no runtime of the compiler that
// built the library (libgcc_s, libstdc++, libwinpthread) and no MFC.
TEST_F(DllImage, ImportsOnlySystemDlls) {
  const std::set<std::string> allowed = {"KERNEL32.DLL", "USER32.DLL",
                                         "MSVCRT.DLL", "ADVAPI32.DLL"};
  const IMAGE_DATA_DIRECTORY& entry =
      dll_.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  ASSERT_NE(entry.VirtualAddress, 0u);
  std::set<std::string> imported;
  bool message_box_from_user32 = false;
  for (const auto* import =
           dll_.At<IMAGE_IMPORT_DESCRIPTOR>(entry.VirtualAddress);
       import->Name != 0; ++import) {
    const std::string name = Upper(dll_.TextAt(import->Name));
    imported.insert(name);
    EXPECT_EQ(allowed.count(name), 1u) << "imports " << name;
    if (name != "USER32.DLL" || import->OriginalFirstThunk == 0) continue;
    for (const auto* thunk =
             dll_.At<IMAGE_THUNK_DATA>(import->OriginalFirstThunk);
         thunk->u1.AddressOfData != 0; ++thunk) {
      if ((thunk->u1.Ordinal & IMAGE_ORDINAL_FLAG) != 0) continue;
      const auto& by_name = *dll_.At<IMAGE_IMPORT_BY_NAME>(
          static_cast<DWORD>(thunk->u1.AddressOfData));
      if (std::string(reinterpret_cast<const char*>(by_name.Name)) ==
          "MessageBoxW")
        message_box_from_user32 = true;
    }
  }
  EXPECT_EQ(imported.count("KERNEL32.DLL"), 1u);
  // The boxes are the system's own message boxes, in their wide form, which
  // shows the GBK texts as written under any ANSI code page.
  EXPECT_TRUE(message_box_from_user32);
  EXPECT_EQ(dll_.Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).Size, 0u);
}

}  // namespace
}  // namespace tw_test
