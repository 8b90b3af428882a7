// The Win32 tree walk's folders: each held open by handle for as long as its
// search runs, listed through that handle, and its entries deleted relative
// to it. Only the backend's file system sees this; the core knows
// platform.h alone.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_listed_names.h"

namespace tw::win32 {

// Why a handle and ntdll rather than holding the path: a folder held without
// FILE_SHARE_DELETE cannot be renamed or replaced by any Windows program
// while the walk is in it, which closes the window of the path-based walk
// (list a folder, then act on "folder\name" after someone swapped the
// folder for a junction). But a hold alone leaves the path to the folder,
// through folders above it that are not held yet, and it binds nothing but
// Windows programs: under Wine a native process renames freely. So every
// call also goes relative to the held handle (NtOpenFile with a root
// directory, FileDispositionInformation to delete, NtQueryDirectoryFile to
// list), and a subfolder is entered only when the folder opened under its
// name is no reparse point and is the very one its parent listed (the same
// file id): Wine opens through a Unix symbolic link whatever the flags say,
// so the id is what tells a swap there. ntdll is looked up with
// GetProcAddress from the module every process has loaded, so the DLL
// imports nothing new.
class HeldFolder {
 public:
  ~HeldFolder();

  // Opens the folder at `path` (as the caller spelled it) for a walk, or
  // null when it cannot be opened or is a link or reparse point.
  static HeldFolder* OpenPath(const std::string& path);
  // Opens the listed entry of `parent`, or null as above and when it is not
  // the folder the parent listed.
  static HeldFolder* OpenListed(HeldFolder& parent, const ListedEntry& entry);

  // Lists the folder's entries matching `mask` from the start; then Next
  // gives them one by one, the first included. False at the end.
  bool Next(FoundEntry* entry);
  bool StartListing(const std::string& mask);

  // The calls on a listed entry, relative to the held folder: each answers
  // as the path-taking Win32 or runtime call would.
  Win32Error DeleteFile(const ListedEntry& entry);
  Win32Error RemoveDirectory(const ListedEntry& entry);
  RuntimeError Unlink(const ListedEntry& entry);
  RuntimeError MakeWritable(const ListedEntry& entry);

 private:
  explicit HeldFolder(HANDLE handle) : handle_(handle) {}
  bool Fill(FoundEntry* entry);
  // Opens the entry relative to the folder and checks that it is the one
  // the listing gave (else answers ERROR_FILE_NOT_FOUND: what was listed is
  // gone from that name).
  Win32Error OpenListedEntry(const ListedEntry& entry, ACCESS_MASK access,
                             ULONG options, HANDLE* opened);
  // Marks the listed entry for deletion; `kind` is FILE_DIRECTORY_FILE or
  // FILE_NON_DIRECTORY_FILE, as the call it answers for takes.
  Win32Error DeleteListed(const ListedEntry& entry, ULONG kind);

  HANDLE handle_;
  std::vector<unsigned char> buffer_;
  std::size_t offset_ = 0;     // of the next record in buffer_
  bool buffer_valid_ = false;  // buffer_ holds records from offset_ on
  bool restart_ = true;        // the next query starts from the beginning
  std::wstring mask_;
  ListedNames names_;
  std::string name_;  // the last entry listed, as the core is handed it
};

}  // namespace tw::win32
