#include "platform/win32/win32_earlier_targets.h"

#include <winternl.h>

#include <vector>

#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {
namespace {

std::wstring Upper(const std::wstring& text) {
  std::wstring upper(text);
  if (!upper.empty())
    ActiveSystemCalls().CharUpperBuffW(upper.data(),
                                       static_cast<DWORD>(upper.size()));
  return upper;
}

// The file id of an open file or folder; false when the system gives none.
// Asked of ntdll for the id alone (FileInternalInformation): the kernel32
// calls that give it also ask for the volume, which under Wine is a request
// to the mount manager, another process, for every copy.
bool IdOf(HANDLE file, std::uint64_t* id) {
  constexpr ULONG kInternalInformation = 6;
  const auto query = ActiveSystemCalls().NtQueryInformationFile;
  LARGE_INTEGER found{};
  IO_STATUS_BLOCK io;
  if (query == nullptr ||
      query(file, &io, &found, sizeof found, kInternalInformation) < 0)
    return false;
  *id = static_cast<std::uint64_t>(found.QuadPart);
  return true;
}

HANDLE OpenFolder(const std::wstring& folder_part, DWORD access) {
  return ActiveSystemCalls().CreateFileW(
      LongForm(folder_part + L".").c_str(), access,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IsParent(const FILE_ID_BOTH_DIR_INFO& entry) {
  return entry.FileNameLength == 2 * sizeof(wchar_t) &&
         entry.FileName[0] == L'.' && entry.FileName[1] == L'.';
}

}  // namespace

bool EarlierTargets::Add(const std::wstring& target) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const std::wstring folder_part = target.substr(0, FolderPartLength(target));
  if (listed_.count(folder_part) == 0) List(folder_part);
  const bool first = targets_.insert(Upper(target)).second;
  return first && !unknown_;
}

bool EarlierTargets::FolderUnreached(const std::wstring& source) {
  const std::lock_guard<std::mutex> hold(mutex_);
  return !unknown_ &&
         !FolderIsATarget(source.substr(0, FolderPartLength(source)));
}

bool EarlierTargets::FileUnreached(HANDLE source) const {
  std::uint64_t id = 0;
  if (!IdOf(source, &id)) return false;
  const std::lock_guard<std::mutex> hold(mutex_);
  return !unknown_ && ids_.count(id) == 0;
}

bool EarlierTargets::FolderIsATarget(const std::wstring& folder_part) {
  if (folder_part == source_folder_) return source_folder_is_target_;
  source_folder_ = folder_part;
  source_folder_is_target_ = true;
  const HANDLE folder = OpenFolder(folder_part, FILE_READ_ATTRIBUTES);
  if (folder == INVALID_HANDLE_VALUE) return true;
  std::uint64_t id = 0;
  if (IdOf(folder, &id)) source_folder_is_target_ = ids_.count(id) != 0;
  ActiveSystemCalls().CloseHandle(folder);
  return source_folder_is_target_;
}

void EarlierTargets::List(const std::wstring& folder_part) {
  listed_.insert(folder_part);
  // A source folder compared before may be this one.
  source_folder_.clear();
  const HANDLE folder = OpenFolder(folder_part, FILE_LIST_DIRECTORY);
  if (folder == INVALID_HANDLE_VALUE) {
    unknown_ = true;
    return;
  }
  std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!ActiveSystemCalls().GetFileInformationByHandleEx(
            folder, kind, buffer.data(),
            static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)))) {
      if (ActiveSystemCalls().GetLastError() != ERROR_NO_MORE_FILES)
        unknown_ = true;
      break;
    }
    kind = FileIdBothDirectoryInfo;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
      // ".." is the folder above, which no copy writes into; "." is the
      // folder itself, which tells a source folder that is a target one.
      if (!IsParent(*entry))
        ids_.insert(static_cast<std::uint64_t>(entry->FileId.QuadPart));
      if (entry->NextEntryOffset == 0) break;
      bytes += entry->NextEntryOffset;
    }
  }
  ActiveSystemCalls().CloseHandle(folder);
}

}  // namespace tw::win32
