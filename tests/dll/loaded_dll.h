// Tarnwick.dll as the loader mapped it, and its PE headers read straight
// from memory, so that the image is checked as a host's process sees it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace tw_test {

inline constexpr char kDllName[] = "Tarnwick.dll";

// The image kind of this build, which the DLL beside the program must be:
// PE32 for i386 hosts, PE32+ for x86-64 ones. The headers are read with
// windows.h's structures of the same kind (IMAGE_NT_HEADERS,
// IMAGE_THUNK_DATA), once the magic has said which kind the image is.
#if defined(_WIN64)
inline constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
inline constexpr WORD kOptionalHeaderMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
#else
inline constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
inline constexpr WORD kOptionalHeaderMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
#endif

// The exports, in ordinal order from 1, with the bytes of arguments each
// takes off the stack.
struct ExportShape {
  const char* name;
  int argument_bytes;
};
inline constexpr ExportShape kExports[] = {
    {"DoCheckFile", 4},      {"DoCheckPath", 4},    {"DoMoveFile", 12},
    {"DoMoveMultiFile", 16}, {"DoCreateFolder", 4}, {"DoCopyMultiFile", 8},
};

inline std::string ModulePath(HMODULE module) {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  return std::string(path, length);
}

inline std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class LoadedDll {
 public:
  LoadedDll() : module_(LoadLibraryA(kDllName)), error_(GetLastError()) {}
  ~LoadedDll() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LoadedDll(const LoadedDll&) = delete;
  LoadedDll& operator=(const LoadedDll&) = delete;

  HMODULE module() const { return module_; }
  DWORD load_error() const { return error_; }

  const IMAGE_NT_HEADERS& Headers() const {
    const auto& dos = *At<IMAGE_DOS_HEADER>(0);
    return *At<IMAGE_NT_HEADERS>(static_cast<DWORD>(dos.e_lfanew));
  }

  // The magic sits at the same place in both kinds of optional header.
  bool IsOfThisBuildsKind() const {
    return Headers().OptionalHeader.Magic == kOptionalHeaderMagic;
  }

  const IMAGE_DATA_DIRECTORY& Directory(int entry) const {
    return Headers().OptionalHeader.DataDirectory[entry];
  }

  template <typename T>
  const T* At(DWORD rva) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module_) +
                                      rva);
  }

  const char* TextAt(DWORD rva) const { return At<char>(rva); }

 private:
  HMODULE module_;
  DWORD error_;
};

// An entry point as a plain address, the form both the loader's answers
// and the stack probe use.
inline std::uintptr_t AddressOf(FARPROC procedure) {
  return reinterpret_cast<std::uintptr_t>(procedure);
}

}  // namespace tw_test
