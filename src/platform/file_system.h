// The file-system seam: every file, folder, search and status call of the
// core, each answered as the Win32 call or msvcrt function it stands for
// answers, with the system's own error beside the number (Win32Result,
// RuntimeResult, SearchStart; see system_error.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/copy_batch.h"
#include "platform/copy_options.h"
#include "platform/directory_search.h"
#include "platform/file_attributes.h"
#include "platform/system_error.h"
#include "platform/text_rules.h"

namespace tw {

// The path texts it is given are read by its own TextRules.
class FileSystem : public TextRules {
 public:
  // Win32 family (Win32Result): CopyFileA(existing, target, fail_if_exists),
  // MoveFileA, DeleteFileA and RemoveDirectoryA.
  virtual Win32Result Copy(const char* existing, const char* target,
                           bool fail_if_exists) = 0;
  virtual Win32Result Move(const char* existing, const char* target) = 0;
  virtual Win32Result RemoveFile(const char* path) = 0;
  virtual Win32Result RemoveFolder(const char* path) = 0;

  // Runtime family (RuntimeResult): _mkdir, _unlink and _rmdir.
  virtual RuntimeResult MakeDirectory(const char* path) = 0;
  virtual RuntimeResult Unlink(const char* path) = 0;
  virtual RuntimeResult RemoveEmptyDirectory(const char* path) = 0;
  // Gives the owner write permission (_chmod with _S_IWRITE); callers never
  // look at the answer, but tests do.
  virtual RuntimeResult MakeWritable(const char* path) = 0;

  // The attributes of the entry the path names, following a link.
  virtual StatusQuery QueryAttributes(const char* path,
                                      std::uint32_t* attributes) = 0;

  // A search for the entries matching the last component of pattern, as
  // FindFirstFileA searches. StartSearch answers no search, with its cause,
  // when nothing matches (or, with kRefuseLink, when the folder searched is
  // a link) and fills *entry otherwise; NextEntry answers false at the end.
  // The entry's name stays valid until the next call on the same handle.
  virtual SearchStart StartSearch(const char* pattern, FoundEntry* entry,
                                  LinkPolicy links, SearchDetail detail) = 0;
  virtual bool NextEntry(SearchHandle* search, FoundEntry* entry) = 0;
  virtual void EndSearch(SearchHandle* search) = 0;

  // The tree deletion's calls on the entries of an open search: each acts on
  // the entry in the folder that search holds open, never by its path, so a
  // folder swapped for a link since it was opened cannot redirect them. Each
  // answers as its path-taking twin above (RemoveFile, RemoveFolder,
  // Unlink, MakeWritable, and StartSearch refusing links); the search must
  // be one that refused links.
  virtual Win32Result RemoveListedFile(const ListedEntry& entry) = 0;
  virtual Win32Result RemoveListedFolder(const ListedEntry& entry) = 0;
  virtual RuntimeResult UnlinkListed(const ListedEntry& entry) = 0;
  virtual RuntimeResult MakeListedWritable(const ListedEntry& entry) = 0;
  // A search of the listed folder, which is opened without following a link
  // and refused (no search) when it is one; pattern is the folder's path, a
  // backslash and the mask.
  virtual SearchStart StartSearchIn(const ListedEntry& folder,
                                    const char* pattern, FoundEntry* entry) = 0;

  // Copy telling `progress` of the bytes as they go. Asked only while a host
  // wants progress, so that Copy keeps its fastest path; a backend without a
  // way to tell answers as Copy does.
  virtual Win32Result CopyReporting(const char* existing, const char* target,
                                    bool fail_if_exists,
                                    CopyProgress& progress) {
    (void)progress;
    return Copy(existing, target, fail_if_exists);
  }

  // A batch of copies (see CopyBatch). The default makes each copy through
  // this file system's Copy when it is named, one after another, so that a
  // file system standing in front of another sees every copy.
  virtual std::unique_ptr<CopyBatch> BeginCopyBatch();

  // ---- Telling why -------------------------------------------------------
  // The answer of a refusal with no system call behind it (a rule of the
  // library's own, or a fault a test injects), with the native error that
  // fits its number: ENOSPC for ERROR_DISK_FULL natively, the number itself
  // on Windows.
  virtual Win32Result Win32Refusal(Win32Error error) = 0;
  virtual RuntimeResult RuntimeRefusal(RuntimeError error) = 0;
  // Which side a copy of source onto target that failed with `cause` failed
  // on, looked at once the copy has failed; the paths are spelled as
  // SystemPath spells them. Asked only to word the failure: a backend that
  // cannot tell answers kUnknown.
  virtual CopySide SideOfCopyFailure(const char* source, const char* target,
                                     const SystemError& cause) {
    (void)source;
    (void)target;
    (void)cause;
    return CopySide::kUnknown;
  }
  // A path as the OS is given it (slashes natively).
  virtual std::string SystemPath(const char* path) = 0;
  // Whether an empty folder text names a folder. On Windows it does, and
  // hosts rely on it: a search of "\\*.*" and a join to "\\name" reach
  // the current drive's root. On POSIX every call refuses the empty text
  // (ENOENT), and the same joins would reach the root folder "/".
  virtual bool EmptyFolderTextNamesAFolder() const = 0;
};

// PassesOverLooked of the source at path, as the file system looks at it.
bool PassesOverSource(FileSystem& files, CopyWhen when, const char* path);

}  // namespace tw
