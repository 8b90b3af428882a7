// The POSIX backend's file system: the Win32 and msvcrt file calls of the
// core, answered as Windows (and Wine, for what only Wine has, like symbolic
// links) answers them, so that the same core gives the same answers here.
// The work is done in the host's own errors, in the files beside this one;
// each call maps what came of it to its family's numbers here, once.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/posix/posix_attributes.h"
#include "platform/posix/posix_copy.h"
#include "platform/posix/posix_copy_side.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_located.h"
#include "platform/posix/posix_make_writable.h"
#include "platform/posix/posix_move.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_pipeline.h"
#include "platform/posix/posix_removal.h"
#include "platform/posix/posix_search.h"
#include "platform/posix/posix_system_calls.h"
#include "platform/posix/posix_text.h"

namespace tw {
namespace posix {
namespace {

// A removal as DeleteFileA and RemoveDirectoryA answer it, with the errno
// that stopped it beside the answer, a refusal by rule's included.
Win32Result Win32Answer(const Removal& removal, const std::string& posix) {
  if (removal.error == 0) return {};
  // Tested before the errno mapping because the same number means something else when the rules
  // refuse: ENOTDIR by rule is answered kNotADirectory here, while ENOTDIR from a system call goes
  // on to Win32Failure and comes out as kFileNotFound or kPathNotFound.
  if (removal.by_rule)
    return Refused(removal.error, removal.error == ENOTDIR
                                      ? win32_error::kNotADirectory
                                      : win32_error::kAccessDenied);
  // POSIX lets rmdir report a folder that still has entries with either of these values, so both
  // give one answer.
  if (removal.error == ENOTEMPTY || removal.error == EEXIST)
    return Refused(removal.error, win32_error::kDirNotEmpty);
  // Win32Failure needs the path as well: for ENOENT and ENOTDIR it looks at the parent folder to
  // choose between a missing entry and a missing folder.
  return Win32Failure(removal.error, posix);
}

// The same removal as _unlink and _rmdir answer it; msvcrt has no entry for
// ERROR_DIRECTORY and calls it EINVAL.
RuntimeResult RuntimeAnswer(const Removal& removal) {
  if (removal.error == 0) return {};
  if (removal.by_rule)
    return {removal.error == ENOTDIR ? runtime_error::kInvalid
                                     : runtime_error::kAccess,
            removal.error};
  // From a removal EEXIST means a folder with entries in it, not a name already taken, so it is
  // caught before the general mapping; ENOTEMPTY needs no such case and goes through
  // RuntimeFromErrno.
  if (removal.error == EEXIST) return {runtime_error::kNotEmpty, EEXIST};
  return RuntimeFromErrno(removal.error);
}

// What a call given a null path answers.
Win32Result NoPath() { return Win32Refusal(win32_error::kInvalidParameter); }
// No system call was made, so RuntimeRefusal supplies an errno value that fits the number.
RuntimeResult NoRuntimePath() {
  return RuntimeRefusal(runtime_error::kInvalid);
}

// Each path call checks for null before Posix(), which builds a string_view and must not be given
// a null pointer. Calls on a listed entry go through InSearch instead of AtPath, and the work
// itself is left to the posix functions.
class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() : rules_(ProcessRules()) {}

  bool IsLeadByte(unsigned char byte) const override {
    return rules_.IsLeadByte(byte);
  }
  bool IsSeparator(char byte) const override {
    return rules_.IsSeparator(byte);
  }

  Win32Result Copy(const char* existing, const char* target,
                   bool fail_if_exists) override {
    if (existing == nullptr || target == nullptr) return NoPath();
    return CopyPath(Posix(existing), Posix(target), fail_if_exists);
  }

  Win32Result Move(const char* existing, const char* target) override {
    if (existing == nullptr || target == nullptr) return NoPath();
    return MovePath(Posix(existing), Posix(target));
  }

  Win32Result RemoveFile(const char* path) override {
    if (path == nullptr) return NoPath();
    // Converted once and kept: the removal and, when it fails, the look at the parent folder must
    // be about the same path.
    const std::string posix = Posix(path);
    return Win32Answer(RemoveFileAt(AtPath(posix)), posix);
  }

  Win32Result RemoveFolder(const char* path) override {
    if (path == nullptr) return NoPath();
    const std::string posix = Posix(path);
    return Win32Answer(RemoveFolderAt(AtPath(posix)), posix);
  }

  RuntimeResult MakeDirectory(const char* path) override {
    if (path == nullptr) return NoRuntimePath();
    // The process's umask narrows 0777, as for any new folder.
    if (ActiveSystemCalls().mkdir(Posix(path).c_str(), 0777) == 0) return {};
    return RuntimeFromErrno(errno);
  }

  RuntimeResult Unlink(const char* path) override {
    if (path == nullptr) return NoRuntimePath();
    return RuntimeAnswer(RemoveFileAt(AtPath(Posix(path))));
  }

  RuntimeResult RemoveEmptyDirectory(const char* path) override {
    if (path == nullptr) return NoRuntimePath();
    return RuntimeAnswer(RemoveFolderAt(AtPath(Posix(path))));
  }

  RuntimeResult MakeWritable(const char* path) override {
    if (path == nullptr) return NoRuntimePath();
    return MakeWritablePath(Posix(path));
  }

  Win32Result RemoveListedFile(const ListedEntry& entry) override {
    // The removal goes through the search's own folder; entry.path serves only to word a failure,
    // where Win32Failure may look at its parent folder.
    return Win32Answer(RemoveFileAt(InSearch(entry)), Posix(entry.path));
  }

  Win32Result RemoveListedFolder(const ListedEntry& entry) override {
    return Win32Answer(RemoveFolderAt(InSearch(entry)), Posix(entry.path));
  }

  RuntimeResult UnlinkListed(const ListedEntry& entry) override {
    return RuntimeAnswer(RemoveFileAt(InSearch(entry)));
  }

  RuntimeResult MakeListedWritable(const ListedEntry& entry) override {
    return MakeWritableAt(InSearch(entry));
  }

  StatusQuery QueryAttributes(const char* path,
                              std::uint32_t* attributes) override {
    // This answer has no error number to carry, so a null path counts as not found and *attributes
    // is left unwritten.
    if (path == nullptr) return StatusQuery::kNotFound;
    return QueryAttributesAt(Posix(path), attributes);
  }

  SearchStart StartSearch(const char* pattern, FoundEntry* entry,
                          LinkPolicy links, SearchDetail detail) override {
    // An empty pattern is stopped here as well as a null one, and 0 makes NothingFound answer
    // kFileNotFound with ENOENT.
    if (pattern == nullptr || *pattern == '\0') return NothingFound(0);
    return StartSearchAt(Posix(pattern), entry, links, detail, rules_);
  }

  SearchStart StartSearchIn(const ListedEntry& folder, const char* pattern,
                            FoundEntry* entry) override {
    if (pattern == nullptr) return NothingFound(0);
    return StartSearchInListed(folder, Posix(folder.path), Posix(pattern),
                               entry, rules_);
  }

  bool NextEntry(SearchHandle* search, FoundEntry* entry) override {
    return NextEntryOf(search, entry, rules_);
  }

  // Calls on listed entries use the folder this search holds open, so they have to be made before
  // it is ended.
  void EndSearch(SearchHandle* search) override { CloseSearch(search); }

  Win32Result CopyReporting(const char* existing, const char* target,
                            bool fail_if_exists,
                            CopyProgress& progress) override {
    if (existing == nullptr || target == nullptr) return NoPath();
    return CopyPath(Posix(existing), Posix(target), fail_if_exists, &progress);
  }

  std::unique_ptr<CopyBatch> BeginCopyBatch() override {
    return BeginAheadBatch(rules_);
  }

  Win32Result Win32Refusal(Win32Error error) override {
    // The qualification matters: without posix:: the name would find this member again and the
    // call would recurse without end. The same holds for RuntimeRefusal below.
    return posix::Win32Refusal(error);
  }
  RuntimeResult RuntimeRefusal(RuntimeError error) override {
    return posix::RuntimeRefusal(error);
  }
  CopySide SideOfCopyFailure(const char* source, const char* target,
                             const SystemError& cause) override {
    // The host's errno decides, not the mapped number: ENOSPC gives kUnknown without a look at
    // either path, while ENOENT leads to a look at the source first.
    return posix::SideOfCopyFailure(source, target, cause.native);
  }
  std::string SystemPath(const char* path) override {
    return path != nullptr ? Posix(path) : std::string();
  }
  bool EmptyFolderTextNamesAFolder() const override { return false; }

 private:
  // The path must not be null. Under double-byte rules the bytes 0x95 0x5C stay as they are, since
  // 0x95 lies in 0x81 to 0xFE and makes 0x5C its trail byte; under single-byte rules that 0x5C is
  // a separator and becomes a slash.
  std::string Posix(const char* path) const {
    return ToPosixPath(path, rules_);
  }

  // Not owned: the rules have to outlive this object, which as a static lasts until the process
  // exits.
  const ByteRules& rules_;
};

}  // namespace

}  // namespace posix

FileSystem& NativeFileSystem() {
  // Built on the first call, which C++ makes once even when threads race for it; every caller then
  // shares this one object, whose only member is a reference to constant rules.
  static posix::PosixFileSystem files;
  return files;
}

}  // namespace tw
