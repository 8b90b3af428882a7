// The POSIX backend: the Win32 and msvcrt calls of the core, answered as
// Windows (and Wine, for what only Wine has, like symbolic links) answers
// them, so that the same core gives the same answers here. The work is done
// in the host's own errors, in the files beside this one; each call maps
// what came of it to its family's numbers here, once.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/posix/posix_internal.h"

namespace tw {
namespace posix {
namespace {

// A removal as DeleteFileA and RemoveDirectoryA answer it.
std::uint32_t Win32Answer(const Removal& removal, const std::string& posix) {
  // Success is settled first, so the tests below see only failures; Called leaves by_rule false
  // even when the system call succeeded.
  if (removal.error == 0) return win32_error::kNone;
  // The refusals RemoveFileAt and RemoveFolderAt make themselves carry only ENOTDIR or EACCES, so
  // two answers cover them. They are split off before the errno mapping because the host's own
  // ENOTDIR can mean a file standing in the middle of the path, while the rule's means the entry
  // itself is no folder: RemoveDirectoryA on a plain file gives kNotADirectory.
  if (removal.by_rule)
    return removal.error == ENOTDIR ? win32_error::kNotADirectory
                                    : win32_error::kAccessDenied;
  // POSIX lets the removal of a folder with entries fail with either number.
  if (removal.error == ENOTEMPTY || removal.error == EEXIST)
    return win32_error::kDirNotEmpty;
  return Win32Failure(removal.error, posix);
}

// The same removal as _unlink and _rmdir answer it; msvcrt has no entry for
// ERROR_DIRECTORY and calls it EINVAL.
int RuntimeAnswer(const Removal& removal) {
  if (removal.error == 0) return runtime_error::kNone;
  if (removal.by_rule)
    return removal.error == ENOTDIR ? runtime_error::kInvalid
                                    : runtime_error::kAccess;
  // Answered ahead of the general mapping, which gets only the number and cannot know that a
  // removal produced it.
  if (removal.error == EEXIST) return runtime_error::kNotEmpty;
  return RuntimeFromErrno(removal.error);
}

// Keeps no state of its own beyond the reference to the byte rules; what changes between calls
// lies elsewhere, such as in errno or in the search handles the caller holds.
class PosixPlatform final : public Platform {
 public:
  PosixPlatform() : rules_(ProcessRules()) {}

  bool IsLeadByte(unsigned char byte) const override {
    return rules_.IsLeadByte(byte);
  }
  bool IsSeparator(char byte) const override {
    return rules_.IsSeparator(byte);
  }

  std::uint32_t CopyFileA(const char* existing, const char* target,
                          bool fail_if_exists) override {
    // Comes before the null test, so that a call refused for its arguments also starts with the
    // earlier error forgotten.
    ForgetError();
    if (existing == nullptr || target == nullptr)
      return win32_error::kInvalidParameter;
    return CopyFile(Posix(existing), Posix(target), fail_if_exists);
  }

  std::uint32_t MoveFileA(const char* existing, const char* target) override {
    if (existing == nullptr || target == nullptr)
      return win32_error::kInvalidParameter;
    return MoveFile(Posix(existing), Posix(target));
  }

  std::uint32_t DeleteFileA(const char* path) override {
    if (path == nullptr) return win32_error::kInvalidParameter;
    const std::string posix = Posix(path);
    // The removal carries its errno by value, so work done after the system call cannot change the
    // number that is mapped here.
    return Win32Answer(RemoveFileAt(AtPath(posix)), posix);
  }

  std::uint32_t RemoveDirectoryA(const char* path) override {
    if (path == nullptr) return win32_error::kInvalidParameter;
    const std::string posix = Posix(path);
    return Win32Answer(RemoveFolderAt(AtPath(posix)), posix);
  }

  int MakeDirectory(const char* path) override {
    if (path == nullptr) return runtime_error::kInvalid;
    // The process's umask still takes bits from 0777: with a umask of 022 the folder gets 0755.
    if (::mkdir(Posix(path).c_str(), 0777) == 0) return runtime_error::kNone;
    return RuntimeFromErrno(errno);
  }

  int Unlink(const char* path) override {
    if (path == nullptr) return runtime_error::kInvalid;
    return RuntimeAnswer(RemoveFileAt(AtPath(Posix(path))));
  }

  int RemoveEmptyDirectory(const char* path) override {
    if (path == nullptr) return runtime_error::kInvalid;
    return RuntimeAnswer(RemoveFolderAt(AtPath(Posix(path))));
  }

  int MakeWritable(const char* path) override {
    if (path == nullptr) return runtime_error::kInvalid;
    return MakeWritablePath(Posix(path));
  }

  std::uint32_t DeleteListedFile(const ListedEntry& entry) override {
    // The entry is located through its search; its path in text serves only the mapping of a
    // failure.
    return Win32Answer(RemoveFileAt(InSearch(entry)), Posix(entry.path));
  }

  std::uint32_t RemoveListedFolder(const ListedEntry& entry) override {
    return Win32Answer(RemoveFolderAt(InSearch(entry)), Posix(entry.path));
  }

  int UnlinkListed(const ListedEntry& entry) override {
    return RuntimeAnswer(RemoveFileAt(InSearch(entry)));
  }

  int MakeListedWritable(const ListedEntry& entry) override {
    return MakeWritableAt(InSearch(entry));
  }

  StatusQuery QueryAttributes(const char* path,
                              std::uint32_t* attributes) override {
    if (path == nullptr) return StatusQuery::kNotFound;
    return QueryAttributesAt(Posix(path), attributes);
  }

  FindHandle* FindFirst(const char* pattern, FoundEntry* entry,
                        LinkPolicy links, SearchDetail detail) override {
    // An empty pattern is refused like a null one, and entry is left unwritten.
    if (pattern == nullptr || *pattern == '\0') return nullptr;
    return FindFirstAt(Posix(pattern), entry, links, detail, rules_);
  }

  FindHandle* FindFirstIn(const ListedEntry& folder, const char* pattern,
                          FoundEntry* entry) override {
    // Only null stops here; an empty pattern goes on to the search, unlike in FindFirst.
    if (pattern == nullptr) return nullptr;
    return FindFirstInListed(folder, Posix(folder.path), Posix(pattern), entry,
                             rules_);
  }

  bool FindNext(FindHandle* search, FoundEntry* entry) override {
    return FindNextOf(search, entry, rules_);
  }

  void FindClose(FindHandle* search) override { CloseSearch(search); }

  int MessageBoxA(const char* text, const char* caption,
                  unsigned style) override {
    // The caption goes first. With both meanings null, a character the charset lacks shows as '?',
    // as there is no English text to take its place.
    return ShowTerminalBox({caption, text, nullptr, nullptr}, style,
                           ProcessCharset());
  }

  int NoticeBox(const NoticeTexts& texts, unsigned style) override {
    return ShowTerminalBox(texts, style, ProcessCharset());
  }

  bool SomeoneCanAnswer() override {
    // Both must be terminals: with input from a pipe or errors sent to a file the answer is false,
    // even where ShowTerminalBox could still open /dev/tty.
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
  }

  std::uint32_t CopyFileReporting(const char* existing, const char* target,
                                  bool fail_if_exists,
                                  CopyProgress& progress) override {
    ForgetError();
    if (existing == nullptr || target == nullptr)
      return win32_error::kInvalidParameter;
    // The same copy as CopyFileA's, with progress lent by address for the length of the call.
    return CopyFile(Posix(existing), Posix(target), fail_if_exists, &progress);
  }

  std::unique_ptr<CopyBatch> BeginCopyBatch() override {
    return BeginAheadBatch(rules_);
  }

  SystemError CauseOf(ErrorFamily family, std::uint32_t answered) override {
    // The qualifier is needed: the bare name would find this member first and call itself without
    // end.
    return posix::CauseOf(family, answered);
  }
  CopySide SideOfCopyFailure(const char* source, const char* target,
                             const SystemError& cause) override {
    return posix::SideOfCopyFailure(source, target, cause.native);
  }
  std::string SystemMessage(int native) override {
    return posix::SystemMessage(native);
  }
  std::string SystemPath(const char* path) override {
    return path != nullptr ? Posix(path) : std::string();
  }
  bool EmptyFolderTextNamesAFolder() const override { return false; }
  int ReadErrorSlot() override { return errno; }
  void SetErrorSlot(bool failed, const SystemError& cause, int found) override {
    // A success puts back the value passed as found, so errno changes made on the way leave no
    // trace: with found 2 and native 13, a failure leaves 13 and a success 2.
    errno = failed ? cause.native : found;
  }
  std::string Environment(const char* name) override {
    return posix::Environment(name);
  }
  std::string LocaleText(const char* gbk) override {
    return ConvertFromGbk(gbk != nullptr ? gbk : "", ProcessCharset());
  }
  bool LocaleShows(const char* gbk) override {
    // Has to start true, since ConvertFromGbk only ever sets it to false, when it puts a '?' for a
    // character; it leaves it alone when the charset needs no conversion.
    bool whole = true;
    (void)ConvertFromGbk(gbk != nullptr ? gbk : "", ProcessCharset(), &whole);
    return whole;
  }
  void WriteStandardError(const std::string& text) override {
    posix::WriteStandardError(text);
  }
  LogAppend AppendLine(const std::string& path,
                       const std::string& line) override {
    return posix::AppendLine(path, line);
  }
  std::string Stamp() override { return posix::Stamp(); }

 private:
  std::string Posix(const char* path) const {
    // Makes no null test itself; the methods taking a path as text test it before they call.
    return ToPosixPath(path, rules_);
  }

  // Held by reference, so the rules must outlive this object, which NativePlatform keeps until the
  // process exits.
  const ByteRules& rules_;
};

}  // namespace

}  // namespace posix

Platform& NativePlatform() {
  // Built at the first call, which the language makes safe when several threads arrive at once;
  // every caller gets the same object.
  static posix::PosixPlatform platform;
  return platform;
}

}  // namespace tw
