// The Win32 backend's file system: the library's file calls as the system
// itself answers them.
// The directory search and the status query stand in for the class
// library the original host shared with its extensions; both sit on
// FindFirstFile, as that library's did. Every call is the wide one, on the
// path win32_wide_path.h makes of the host's text: the same answers as the
// ANSI calls within MAX_PATH, and no MAX_PATH limit.
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/win32/win32_ansi_rules.h"
#include "platform/win32/win32_copy.h"
#include "platform/win32/win32_copy_batch.h"
#include "platform/win32/win32_copy_side.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_held_folder.h"
#include "platform/win32/win32_listed_names.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_wide_path.h"

namespace tw {
namespace {

// A search by FindFirstFileW, or, for a walk that refuses links, one of a
// folder held open (win32_held_folder.h). The names it lists are spelled for
// the core by `names`, whose stand-ins last as long as the search.
struct Win32Search final : SearchHandle {
  ~Win32Search() override {
    if (handle != INVALID_HANDLE_VALUE)
      win32::ActiveSystemCalls().EndSearch(handle);
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data{};
  win32::ListedNames names;
  std::string name;  // the current entry's, as the core is handed it
  std::unique_ptr<win32::HeldFolder> held;
};

win32::HeldFolder* HeldBy(const ListedEntry& entry) {
  return static_cast<Win32Search&>(*entry.search).held.get();
}

// What `call` answers on the entry, in the folder its search holds open;
// `refused` for an entry of a search that holds none (one that followed
// links).
template <typename Error>
Error OnHeld(const ListedEntry& entry,
             Error (win32::HeldFolder::*call)(const ListedEntry&),
             Error refused) {
  win32::HeldFolder* held = HeldBy(entry);
  return held != nullptr ? (held->*call)(entry) : refused;
}

// Lists a held folder; no search when it lists nothing.
SearchStart ListHeld(win32::HeldFolder* opened, const std::string& mask,
                     FoundEntry* entry);

void Describe(Win32Search& search, FoundEntry* entry) {
  search.name = search.names.Spell(search.data.cFileName,
                                   std::wcslen(search.data.cFileName));
  entry->name = search.name.c_str();
  entry->name_length = search.name.size();
  entry->attributes = search.data.dwFileAttributes;
}

// The runtime's answer: 0, or the errno it left (always nonzero on failure).
RuntimeResult RuntimeAnswer(int result) {
  if (result != -1) return {};
  return win32::SaidByRuntime(errno != 0 ? RuntimeError{errno}
                                         : runtime_error::kInvalid);
}

Win32Result Win32Answer(BOOL succeeded) {
  if (succeeded) return {};
  const DWORD error = win32::ActiveSystemCalls().GetLastError();
  return win32::Said(error != 0 ? Win32Error{error}
                                : win32_error::kGeneralFailure);
}

// A call on one path, or its refusal when the path names no file
// (win32::NamesNoFile): 206, which the runtime tells as ENOENT.
Win32Result Win32PathCall(BOOL(WINAPI* call)(LPCWSTR), const char* path) {
  const std::wstring wide = win32::WidePath(path);
  if (win32::NamesNoFile(wide))
    return win32::Said(win32_error::kFilenameTooLong);
  return Win32Answer(call(wide.c_str()));
}

RuntimeResult RuntimePathCall(int (*call)(const wchar_t*), const char* path) {
  const std::wstring wide = win32::WidePath(path);
  if (win32::NamesNoFile(wide))
    return win32::SaidByRuntime(runtime_error::kNoEntry);
  return RuntimeAnswer(call(wide.c_str()));
}

// A search that found nothing: FindFirstFileW's error, or ERROR_FILE_NOT_FOUND
// for a folder that lists no match.
SearchStart NothingFound(Win32Error error = win32_error::kFileNotFound) {
  return {nullptr, win32::Said(error).Cause()};
}

// The folder a pattern searches ("." for none) and its last component.
void SplitPattern(std::string_view pattern, const TextRules& rules,
                  std::string* folder, std::string* mask) {
  std::size_t last_separator = std::string_view::npos;
  for (std::size_t i = 0; i < pattern.size();
       i += CharacterWidth(pattern, i, rules))
    if (rules.IsSeparator(pattern[i])) last_separator = i;
  if (last_separator == std::string_view::npos) {
    folder->assign(".");
    mask->assign(pattern);
    return;
  }
  folder->assign(pattern.substr(0, last_separator));
  if (folder->empty()) folder->assign("\\");
  mask->assign(pattern.substr(last_separator + 1));
}

// Whether the folder is a junction or a symbolic link by its path: Wine
// tells a Unix symbolic link this way only, not on a handle opened on it.
bool FolderIsLink(const std::string& folder) {
  const DWORD attributes = win32::ActiveSystemCalls().GetFileAttributesW(
      win32::WidePath(folder.c_str()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

class Win32FileSystem final : public FileSystem {
 public:
  bool IsLeadByte(unsigned char byte) const override {
    return win32::kAnsiRules.IsLeadByte(byte);
  }
  bool IsSeparator(char byte) const override {
    return win32::kAnsiRules.IsSeparator(byte);
  }

  Win32Result Copy(const char* existing, const char* target,
                   bool fail_if_exists) override {
    return win32::Said(
        win32::CopyFileReplacing(existing, target, fail_if_exists));
  }
  Win32Result CopyReporting(const char* existing, const char* target,
                            bool fail_if_exists,
                            CopyProgress& progress) override {
    return win32::Said(
        win32::CopyFileReplacing(existing, target, fail_if_exists, &progress));
  }
  std::unique_ptr<CopyBatch> BeginCopyBatch() override {
    return win32::BeginCopyBatch();
  }
  Win32Result Move(const char* existing, const char* target) override {
    const std::wstring from = win32::WidePath(existing);
    const std::wstring to = win32::WidePath(target);
    if (win32::NamesNoFile(from) || win32::NamesNoFile(to))
      return win32::Said(win32_error::kFilenameTooLong);
    return Win32Answer(
        win32::ActiveSystemCalls().MoveFileW(from.c_str(), to.c_str()));
  }
  Win32Result RemoveFile(const char* path) override {
    return Win32PathCall(win32::ActiveSystemCalls().DeleteFileW, path);
  }
  Win32Result RemoveFolder(const char* path) override {
    return Win32PathCall(win32::ActiveSystemCalls().RemoveDirectoryW, path);
  }

  RuntimeResult MakeDirectory(const char* path) override {
    return RuntimePathCall(win32::ActiveSystemCalls()._wmkdir, path);
  }
  RuntimeResult Unlink(const char* path) override {
    return RuntimePathCall(win32::ActiveSystemCalls()._wunlink, path);
  }
  RuntimeResult RemoveEmptyDirectory(const char* path) override {
    return RuntimePathCall(win32::ActiveSystemCalls()._wrmdir, path);
  }
  RuntimeResult MakeWritable(const char* path) override {
    return RuntimePathCall(
        [](const wchar_t* wide) {
          return win32::ActiveSystemCalls()._wchmod(wide, _S_IWRITE);
        },
        path);
  }

  StatusQuery QueryAttributes(const char* path,
                              std::uint32_t* attributes) override {
    const std::wstring wide = win32::WidePath(path);
    const DWORD found =
        win32::NamesNoFile(wide)
            ? INVALID_FILE_ATTRIBUTES
            : win32::ActiveSystemCalls().GetFileAttributesW(wide.c_str());
    if (found == INVALID_FILE_ATTRIBUTES) return StatusQuery::kNotFound;
    *attributes = found;
    return StatusQuery::kFound;
  }

  // FindFirstFileW gives every attribute at no extra cost: kKinds lists
  // in full.
  SearchStart StartSearch(const char* pattern, FoundEntry* entry,
                          LinkPolicy links, SearchDetail /*detail*/) override {
    if (links == LinkPolicy::kRefuseLink) {
      std::string folder;
      std::string mask;
      SplitPattern(pattern, win32::kAnsiRules, &folder, &mask);
      if (FolderIsLink(folder)) return NothingFound();
      return ListHeld(win32::HeldFolder::OpenPath(folder), mask, entry);
    }
    auto search = std::make_unique<Win32Search>();
    const std::wstring wide = win32::WidePattern(pattern);
    if (win32::NamesNoFile(wide))
      return NothingFound(win32_error::kFilenameTooLong);
    search->handle =
        win32::ActiveSystemCalls().FindFirstFileW(wide.c_str(), &search->data);
    if (search->handle == INVALID_HANDLE_VALUE) {
      const DWORD error = win32::ActiveSystemCalls().GetLastError();
      return NothingFound(error != 0 ? Win32Error{error}
                                     : win32_error::kFileNotFound);
    }
    Describe(*search, entry);
    return {search.release(), {}};
  }

  bool NextEntry(SearchHandle* search, FoundEntry* entry) override {
    auto& win32_search = static_cast<Win32Search&>(*search);
    if (win32_search.held) return win32_search.held->Next(entry);
    if (!win32::ActiveSystemCalls().FindNextFileW(win32_search.handle,
                                                  &win32_search.data))
      return false;
    Describe(win32_search, entry);
    return true;
  }

  void EndSearch(SearchHandle* search) override {
    delete static_cast<Win32Search*>(search);
  }

  Win32Result RemoveListedFile(const ListedEntry& entry) override {
    return win32::Said(OnHeld(entry, &win32::HeldFolder::DeleteFile,
                              win32_error::kInvalidParameter));
  }
  Win32Result RemoveListedFolder(const ListedEntry& entry) override {
    return win32::Said(OnHeld(entry, &win32::HeldFolder::RemoveDirectory,
                              win32_error::kInvalidParameter));
  }
  RuntimeResult UnlinkListed(const ListedEntry& entry) override {
    return win32::SaidByRuntime(
        OnHeld(entry, &win32::HeldFolder::Unlink, runtime_error::kInvalid));
  }
  RuntimeResult MakeListedWritable(const ListedEntry& entry) override {
    return win32::SaidByRuntime(OnHeld(entry, &win32::HeldFolder::MakeWritable,
                                       runtime_error::kInvalid));
  }
  SearchStart StartSearchIn(const ListedEntry& folder, const char* pattern,
                            FoundEntry* entry) override {
    win32::HeldFolder* parent = HeldBy(folder);
    if (parent == nullptr || pattern == nullptr) return NothingFound();
    std::string unused;
    std::string mask;
    SplitPattern(pattern, win32::kAnsiRules, &unused, &mask);
    return ListHeld(win32::HeldFolder::OpenListed(*parent, folder), mask,
                    entry);
  }

  Win32Result Win32Refusal(Win32Error error) override {
    return win32::Said(error);
  }
  RuntimeResult RuntimeRefusal(RuntimeError error) override {
    return win32::SaidByRuntime(error);
  }
  CopySide SideOfCopyFailure(const char* source, const char* target,
                             const SystemError& cause) override {
    return win32::SideOfCopyFailure(source, target, cause.win32);
  }
  std::string SystemPath(const char* path) override {
    return path != nullptr ? path : "";
  }
  bool EmptyFolderTextNamesAFolder() const override { return true; }
};

SearchStart ListHeld(win32::HeldFolder* opened, const std::string& mask,
                     FoundEntry* entry) {
  auto search = std::make_unique<Win32Search>();
  search->held.reset(opened);
  if (opened == nullptr || !opened->StartListing(mask) || !opened->Next(entry))
    return NothingFound();
  return {search.release(), {}};
}

}  // namespace

FileSystem& NativeFileSystem() {
  static Win32FileSystem files;
  return files;
}

}  // namespace tw
