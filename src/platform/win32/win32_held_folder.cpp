#include "platform/win32/win32_held_folder.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>

#include "platform/error_numbers.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {
namespace {

// Whether the system has every ntdll call a held folder makes.
bool NtComplete() {
  const SystemCalls& calls = ActiveSystemCalls();
  return calls.NtOpenFile && calls.NtQueryInformationFile &&
         calls.NtSetInformationFile && calls.NtQueryDirectoryFile &&
         calls.RtlNtStatusToDosError;
}

// Information classes and statuses, as ntdll numbers them.
constexpr ULONG kBasicInformation = 4;
constexpr ULONG kInternalInformation = 6;
constexpr ULONG kDispositionInformation = 13;
constexpr ULONG kIdBothDirectoryInformation = 37;
constexpr LONG kNoMoreFiles = static_cast<LONG>(0x80000006);

struct BasicInformation {
  LARGE_INTEGER creation, access, write, change;
  ULONG attributes;
};

struct IdBothDirectoryRecord {
  ULONG next_offset;
  ULONG index;
  LARGE_INTEGER creation, access, write, change, end_of_file, allocation;
  ULONG attributes;
  ULONG name_length;  // in bytes
  ULONG ea_size;
  CCHAR short_name_length;
  WCHAR short_name[12];
  LARGE_INTEGER id;
  WCHAR name[1];
};
static_assert(offsetof(IdBothDirectoryRecord, name) == 104,
              "FILE_ID_BOTH_DIR_INFORMATION as ntdll lays it out");

bool Succeeded(LONG status) { return status >= 0; }

Win32Error DosError(LONG status) {
  if (Succeeded(status)) return win32_error::kNone;
  const ULONG error = ActiveSystemCalls().RtlNtStatusToDosError(status);
  return error != 0 ? Win32Error{error} : win32_error::kGeneralFailure;
}

LONG OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access,
                  ULONG share, ULONG options, HANDLE* opened) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(WCHAR));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder,
                             nullptr);
  IO_STATUS_BLOCK io;
  return ActiveSystemCalls().NtOpenFile(opened, access | SYNCHRONIZE, &object,
                                        &io, share,
                                        options | FILE_SYNCHRONOUS_IO_NONALERT);
}

LONG QueryBasic(HANDLE handle, BasicInformation* basic) {
  IO_STATUS_BLOCK io;
  return ActiveSystemCalls().NtQueryInformationFile(
      handle, &io, basic, sizeof *basic, kBasicInformation);
}

// The file's id, 0 when the file system gives none.
std::uint64_t FileId(HANDLE handle) {
  LARGE_INTEGER id{};
  IO_STATUS_BLOCK io;
  if (!Succeeded(ActiveSystemCalls().NtQueryInformationFile(
          handle, &io, &id, sizeof id, kInternalInformation)))
    return 0;
  return static_cast<std::uint64_t>(id.QuadPart);
}

bool IsPlainFolder(HANDLE handle) {
  BasicInformation basic{};
  return Succeeded(QueryBasic(handle, &basic)) &&
         (basic.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (basic.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Held for the walk: others may read and write in it, but not rename or
// delete it (no FILE_SHARE_DELETE) while it is held.
constexpr ULONG kHeldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK kHeldAccess =
    FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kEveryShare =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

LONG MarkForDeletion(HANDLE handle) {
  BOOLEAN disposition = TRUE;
  IO_STATUS_BLOCK io;
  return ActiveSystemCalls().NtSetInformationFile(
      handle, &io, &disposition, sizeof disposition, kDispositionInformation);
}

}  // namespace

HeldFolder::~HeldFolder() { ActiveSystemCalls().CloseHandle(handle_); }

HeldFolder* HeldFolder::OpenPath(const std::string& path) {
  if (!NtComplete()) return nullptr;
  const HANDLE handle = ActiveSystemCalls().CreateFileW(
      WidePath(path.c_str()).c_str(), kHeldAccess, kHeldShare, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!IsPlainFolder(handle)) {
    ActiveSystemCalls().CloseHandle(handle);
    return nullptr;
  }
  return new HeldFolder(handle);
}

HeldFolder* HeldFolder::OpenListed(HeldFolder& parent,
                                   const ListedEntry& entry) {
  if (!NtComplete()) return nullptr;
  const std::wstring wide = WideName(entry.name);
  if (wide.empty()) return nullptr;
  HANDLE handle = nullptr;
  if (!Succeeded(OpenRelative(parent.handle_, wide, kHeldAccess, kHeldShare,
                              FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT |
                                  FILE_OPEN_FOR_BACKUP_INTENT,
                              &handle)))
    return nullptr;
  // A listing that knows no ids (0) leaves the reparse check alone.
  const bool listed_one = entry.id == 0 || FileId(handle) == entry.id;
  if (!listed_one || !IsPlainFolder(handle)) {
    ActiveSystemCalls().CloseHandle(handle);
    return nullptr;
  }
  return new HeldFolder(handle);
}

bool HeldFolder::StartListing(const std::string& mask) {
  // FindFirstFile's "*.*" takes names without a dot too; ntdll's "*" is that.
  mask_ = mask == "*.*" ? std::wstring(L"*") : WideName(mask.c_str());
  if (mask_.empty()) return false;
  buffer_.resize(64 * 1024);
  restart_ = true;
  buffer_valid_ = false;
  return true;
}

bool HeldFolder::Next(FoundEntry* entry) {
  for (;;) {
    if (!buffer_valid_) {
      UNICODE_STRING mask;
      mask.Buffer = mask_.data();
      mask.Length = static_cast<USHORT>(mask_.size() * sizeof(WCHAR));
      mask.MaximumLength = mask.Length;
      IO_STATUS_BLOCK io;
      const LONG status = ActiveSystemCalls().NtQueryDirectoryFile(
          handle_, nullptr, nullptr, nullptr, &io, buffer_.data(),
          static_cast<ULONG>(buffer_.size()), kIdBothDirectoryInformation,
          FALSE, &mask, restart_);
      restart_ = false;
      if (status == kNoMoreFiles || !Succeeded(status)) return false;
      buffer_valid_ = true;
      offset_ = 0;
    }
    if (Fill(entry)) return true;
  }
}

bool HeldFolder::Fill(FoundEntry* entry) {
  IdBothDirectoryRecord record;
  std::memcpy(&record, buffer_.data() + offset_,
              offsetof(IdBothDirectoryRecord, name));
  const auto* name = reinterpret_cast<const WCHAR*>(
      buffer_.data() + offset_ + offsetof(IdBothDirectoryRecord, name));
  if (record.next_offset == 0)
    buffer_valid_ = false;
  else
    offset_ += record.next_offset;
  name_ = names_.Spell(name, record.name_length / sizeof(WCHAR));
  if (name_.empty()) return false;
  entry->id = static_cast<std::uint64_t>(record.id.QuadPart);
  entry->name = name_.data();
  entry->name_length = name_.size();
  entry->attributes = record.attributes;
  return true;
}

Win32Error HeldFolder::OpenListedEntry(const ListedEntry& entry,
                                       ACCESS_MASK access, ULONG options,
                                       HANDLE* opened) {
  if (!NtComplete()) return win32_error::kGeneralFailure;
  const std::wstring wide = WideName(entry.name);
  if (wide.empty()) return win32_error::kInvalidName;
  const LONG status =
      OpenRelative(handle_, wide, access | FILE_READ_ATTRIBUTES, kEveryShare,
                   options | FILE_OPEN_REPARSE_POINT, opened);
  if (!Succeeded(status)) return DosError(status);
  if (entry.id != 0 && FileId(*opened) != entry.id) {
    ActiveSystemCalls().CloseHandle(*opened);
    return win32_error::kFileNotFound;
  }
  return win32_error::kNone;
}

Win32Error HeldFolder::DeleteListed(const ListedEntry& entry, ULONG kind) {
  HANDLE opened = nullptr;
  const Win32Error error = OpenListedEntry(entry, DELETE, kind, &opened);
  if (error != win32_error::kNone) return error;
  const LONG status = MarkForDeletion(opened);
  ActiveSystemCalls().CloseHandle(opened);
  return DosError(status);
}

Win32Error HeldFolder::DeleteFile(const ListedEntry& entry) {
  return DeleteListed(entry, FILE_NON_DIRECTORY_FILE);
}

Win32Error HeldFolder::RemoveDirectory(const ListedEntry& entry) {
  return DeleteListed(entry, FILE_DIRECTORY_FILE);
}

RuntimeError HeldFolder::Unlink(const ListedEntry& entry) {
  return RuntimeFromWin32OfDeletion(DeleteFile(entry));
}

RuntimeError HeldFolder::MakeWritable(const ListedEntry& entry) {
  HANDLE opened = nullptr;
  const Win32Error error =
      OpenListedEntry(entry, FILE_WRITE_ATTRIBUTES, 0, &opened);
  if (error != win32_error::kNone) return RuntimeFromWin32OfDeletion(error);
  BasicInformation basic{};
  LONG status = QueryBasic(opened, &basic);
  if (Succeeded(status) && (basic.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // Zero times leave the times as they are.
    BasicInformation change{};
    change.attributes = basic.attributes & ~FILE_ATTRIBUTE_READONLY;
    if (change.attributes == 0) change.attributes = FILE_ATTRIBUTE_NORMAL;
    IO_STATUS_BLOCK io;
    status = ActiveSystemCalls().NtSetInformationFile(
        opened, &io, &change, sizeof change, kBasicInformation);
  }
  ActiveSystemCalls().CloseHandle(opened);
  return RuntimeFromWin32OfDeletion(DosError(status));
}

}  // namespace tw::win32
