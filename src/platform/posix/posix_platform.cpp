// The POSIX backend: the Win32 and msvcrt calls of the core, answered as
// Windows (and Wine, for what only Wine has, like symbolic links) answers
// them, so that the same core gives the same answers here.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <memory>
#include <string_view>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace tw {
namespace posix {
namespace {

// Not among the constants the core looks at, but the number Windows gives.
constexpr std::uint32_t kNotADirectory = 267;  // ERROR_DIRECTORY

constexpr std::uint32_t kDosMarks = attribute::kHidden | attribute::kSystem;

// The hidden and system marks Wine (and Samba) keep in an extended attribute.
std::uint32_t DosMarks(const std::string& posix_path, bool follow) {
#if defined(__linux__)
  const char* const kName = "user.DOSATTRIB";
  const auto fetch = [&](char* value, std::size_t size) {
    return follow ? ::getxattr(posix_path.c_str(), kName, value, size)
                  : ::lgetxattr(posix_path.c_str(), kName, value, size);
  };
  const auto marks = [](const char* value, ssize_t size) -> std::uint32_t {
    if (size <= 0) return 0;
    return ParseDosAttributes(
               std::string_view(value, static_cast<std::size_t>(size))) &
           kDosMarks;
  };
  char value[64];
  const ssize_t size = fetch(value, sizeof value);
  // Any failure other than ERANGE (ENODATA and ENOTSUP above all) means no
  // marks.
  if (size >= 0 || errno != ERANGE) return marks(value, size);
  // Samba's form carries a binary record after the number.
  const ssize_t needed = fetch(nullptr, 0);
  if (needed <= 0) return 0;
  std::string longer(static_cast<std::size_t>(needed), '\0');
  return marks(longer.data(), fetch(longer.data(), longer.size()));
#else
  (void)posix_path;
  (void)follow;
  return 0;
#endif
}

bool IsLinkToFolder(int folder, const std::string& name) {
  struct stat target;
  return ::fstatat(folder, name.c_str(), &target, 0) == 0 &&
         S_ISDIR(target.st_mode);
}

// renameat2 refuses atomically; where it is missing or the file system does
// not take the flag, a look first leaves only a narrow race.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  const CopyCalls& calls = ActiveCopyCalls();
#if defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
  if (calls.rename(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  struct stat existing;
  if (::lstat(to.c_str(), &existing) == 0) {
    errno = EEXIST;
    return false;
  }
  return calls.rename(from.c_str(), to.c_str(), 0) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file moved to another file system, as Windows moves it: copied whole by
// the copy that never shows a half-written target, then removed. Whatever
// step fails, the source stays as it was and no copy of it is left.
std::uint32_t MoveAcross(const std::string& from, const std::string& to,
                         const struct stat& source) {
  struct stat made;
  const std::uint32_t copied = CopyFile(from, to, true, nullptr, &made);
  if (copied == win32_error::kFileExists) return win32_error::kAlreadyExists;
  if (copied != win32_error::kNone) return copied;
  // Removed only while its name still holds the file that was looked at.
  struct stat now;
  int error = EBUSY;
  if (::lstat(from.c_str(), &now) != 0)
    error = errno;
  else if (SameFile(now, source) && ActiveCopyCalls().unlink(from.c_str()) == 0)
    return win32_error::kNone;
  else if (SameFile(now, source))
    error = errno;
  struct stat there;
  if (::lstat(to.c_str(), &there) == 0 && SameFile(there, made))
    ::unlink(to.c_str());
  return Win32Failure(error, from);
}

// Where a call lands: a folder descriptor and a name in it. A call on a
// path goes through the current folder; a call on an entry of an open search
// goes through the folder that search opened, never through the path again,
// so that a folder swapped for a link in the meantime cannot redirect the
// deletions of a tree walk out of the tree.
struct Located {
  int folder;  // AT_FDCWD for a path
  std::string name;
};

bool StatOwn(const Located& at, struct stat* own) {
  return ::fstatat(at.folder, at.name.c_str(), own, AT_SYMLINK_NOFOLLOW) == 0;
}

struct PosixSearch final : FindHandle {
  ~PosixSearch() override {
    if (folder != nullptr) ::closedir(folder);
  }
  DIR* folder = nullptr;  // null for a search of one exact name
  std::string folder_path;
  std::string mask;
  std::string name;  // the current entry's, for FoundEntry to point into
};

// `id` is the entry's inode, 0 where it could not be examined.
void Fill(const PosixSearch& search, std::uint32_t attributes, std::uint64_t id,
          FoundEntry* entry) {
  entry->name = search.name.c_str();
  entry->name_length = search.name.size();
  entry->attributes = attributes;
  entry->id = id;
}

std::string EntryPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// What the directory itself says of an entry that cannot be examined (a
// folder without search permission, say): still listed, as Windows would.
std::uint32_t AttributesOfType(unsigned char type) {
  if (type == DT_DIR) return attribute::kDirectory;
  if (type == DT_LNK) return attribute::kReparsePoint;
  return 0;
}

// Moves the search to its next matching entry. An entry removed since the
// directory was read is passed over, so a caller deleting entries as it goes
// sees the rest of them.
bool Advance(PosixSearch& search, const TextRules& rules, FoundEntry* entry) {
  for (;;) {
    const dirent* found = ::readdir(search.folder);
    if (found == nullptr) return false;
    const std::string_view name = found->d_name;
    if (!MatchesPattern(name, search.mask, rules)) continue;
    struct stat own;
    std::uint32_t attributes = 0;
    std::uint64_t id = 0;
    if (::fstatat(::dirfd(search.folder), found->d_name, &own,
                  AT_SYMLINK_NOFOLLOW) == 0) {
      attributes =
          AttributesOf(EntryPath(search.folder_path, name), name, own, false);
      id = own.st_ino;
    } else if (errno == ENOENT) {
      continue;
    } else {
      attributes = AttributesOfType(found->d_type);
      if (NameIsHidden(name)) attributes |= attribute::kHidden;
    }
    search.name.assign(name);
    Fill(search, attributes, id, entry);
    return true;
  }
}

// An entry of an open search, in the folder that search opened.
Located InSearch(const ListedEntry& entry) {
  const auto& search = static_cast<const PosixSearch&>(*entry.search);
  return Located{search.folder != nullptr ? ::dirfd(search.folder) : AT_FDCWD,
                 entry.name};
}

std::uint32_t DeleteFileAt(const Located& at, const std::string& posix) {
  struct stat own;
  if (!StatOwn(at, &own)) return Win32Failure(errno, posix);
  if (S_ISDIR(own.st_mode)) return win32_error::kAccessDenied;
  // A link's own mode says nothing; Windows deletes a link to a read-only
  // file. Root's freedom to unlink anything is not Windows' rule.
  if (!S_ISLNK(own.st_mode) && (own.st_mode & S_IWUSR) == 0)
    return win32_error::kAccessDenied;
  if (::unlinkat(at.folder, at.name.c_str(), 0) == 0) return win32_error::kNone;
  return Win32Failure(errno, posix);
}

std::uint32_t RemoveDirectoryAt(const Located& at, const std::string& posix) {
  struct stat own;
  if (!StatOwn(at, &own)) return Win32Failure(errno, posix);
  if (S_ISLNK(own.st_mode)) {
    // A link to a folder is a folder's reparse point to Windows, which
    // removes the link and leaves the folder.
    if (!IsLinkToFolder(at.folder, at.name)) return kNotADirectory;
    if (::unlinkat(at.folder, at.name.c_str(), 0) == 0)
      return win32_error::kNone;
    return Win32Failure(errno, posix);
  }
  if (!S_ISDIR(own.st_mode)) return kNotADirectory;
  if ((own.st_mode & S_IWUSR) == 0) return win32_error::kAccessDenied;
  if (::unlinkat(at.folder, at.name.c_str(), AT_REMOVEDIR) == 0)
    return win32_error::kNone;
  if (errno == ENOTEMPTY || errno == EEXIST) return win32_error::kDirNotEmpty;
  return Win32Failure(errno, posix);
}

int UnlinkAt(const Located& at) {
  struct stat own;
  if (!StatOwn(at, &own)) return RuntimeFromErrno(errno);
  if (S_ISDIR(own.st_mode)) return runtime_error::kAccess;
  if (!S_ISLNK(own.st_mode) && (own.st_mode & S_IWUSR) == 0)
    return runtime_error::kAccess;
  if (::unlinkat(at.folder, at.name.c_str(), 0) == 0)
    return runtime_error::kNone;
  return RuntimeFromErrno(errno);
}

// The entry itself is held while its mode changes, so a link put in its
// place meanwhile is refused rather than followed out of the tree.
int MakeWritableAt(const Located& at) {
#if defined(__linux__)
  const int held =
      ::openat(at.folder, at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (held < 0) return RuntimeFromErrno(errno);
  struct stat status;
  int error = ::fstat(held, &status) == 0 ? 0 : errno;
  if (error == 0 && S_ISLNK(status.st_mode)) error = EACCES;
  if (error == 0 && (status.st_mode & S_IWUSR) == 0) {
    // fchmod refuses a descriptor opened for the path alone; its entry in
    // /proc names the very file it holds. Without /proc, the change goes by
    // name after all, in the folder the search holds.
    const mode_t mode = (status.st_mode & 07777) | S_IWUSR;
    const std::string held_path = "/proc/self/fd/" + std::to_string(held);
    if (::chmod(held_path.c_str(), mode) != 0)
      error =
          errno == ENOENT
              ? (::fchmodat(at.folder, at.name.c_str(), mode, 0) == 0 ? 0
                                                                      : errno)
              : errno;
  }
  ::close(held);
  return error == 0 ? runtime_error::kNone : RuntimeFromErrno(error);
#else
  struct stat status;
  if (::fstatat(at.folder, at.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return RuntimeFromErrno(errno);
  if (S_ISLNK(status.st_mode)) return runtime_error::kAccess;
  if ((status.st_mode & S_IWUSR) != 0) return runtime_error::kNone;
  if (::fchmodat(at.folder, at.name.c_str(), (status.st_mode & 07777) | S_IWUSR,
                 0) == 0)
    return runtime_error::kNone;
  return RuntimeFromErrno(errno);
#endif
}

// Opens the search's folder at `at` and lists what was opened: opening
// without following, and through the folder above when that is an open
// search's, leaves no moment in which a folder swapped for a link could be
// entered. With a `listed_id`, what was opened must be the folder its
// parent listed (the same inode), so that a folder renamed into its place
// since is not entered either.
FindHandle* OpenSearch(std::unique_ptr<PosixSearch> search, const Located& at,
                       bool refuse_links, std::uint64_t listed_id,
                       const TextRules& rules, FoundEntry* entry) {
  const int descriptor = ::openat(
      at.folder, at.name.c_str(),
      O_RDONLY | O_DIRECTORY | O_CLOEXEC | (refuse_links ? O_NOFOLLOW : 0));
  if (descriptor < 0) {
    RecordError(errno, ErrorFamily::kSearch, 0);
    return nullptr;
  }
  struct stat opened;
  if (listed_id != 0 &&
      (::fstat(descriptor, &opened) != 0 || opened.st_ino != listed_id)) {
    ::close(descriptor);
    RecordError(ENOENT, ErrorFamily::kSearch, 0);
    return nullptr;
  }
  search->folder = ::fdopendir(descriptor);
  if (search->folder == nullptr) {
    ::close(descriptor);
    return nullptr;
  }
  if (!Advance(*search, rules, entry)) return nullptr;
  return search.release();
}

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
    ForgetError();
    if (existing == nullptr || target == nullptr)
      return win32_error::kInvalidParameter;
    return CopyFile(Posix(existing), Posix(target), fail_if_exists);
  }

  std::uint32_t MoveFileA(const char* existing, const char* target) override {
    if (existing == nullptr || target == nullptr)
      return win32_error::kInvalidParameter;
    const std::string from = Posix(existing);
    const std::string to = Posix(target);
    struct stat own;
    if (::lstat(from.c_str(), &own) != 0) return Win32Failure(errno, from);
    if (RenameNoReplace(from, to)) return win32_error::kNone;
    const int error = errno;
    // A folder or a link stays where it is, refused with EXDEV's number.
    if (error == EXDEV && S_ISREG(own.st_mode))
      return MoveAcross(from, to, own);
    switch (error) {
      case EEXIST:
      case ENOTEMPTY:
        return win32_error::kAlreadyExists;
      case ENOENT:
      case ENOTDIR:
        // The source was there a moment ago, so the target's folder is what
        // is missing, unless the source went meanwhile.
        if (::lstat(from.c_str(), &own) != 0) return Win32Failure(errno, from);
        return win32_error::kPathNotFound;
      default:
        return Win32FromErrno(error);
    }
  }

  std::uint32_t DeleteFileA(const char* path) override {
    if (path == nullptr) return win32_error::kInvalidParameter;
    const std::string posix = Posix(path);
    return DeleteFileAt(Located{AT_FDCWD, posix}, posix);
  }

  std::uint32_t RemoveDirectoryA(const char* path) override {
    if (path == nullptr) return win32_error::kInvalidParameter;
    const std::string posix = Posix(path);
    return RemoveDirectoryAt(Located{AT_FDCWD, posix}, posix);
  }

  int MakeDirectory(const char* path) override {
    if (path == nullptr) return runtime_error::kInvalid;
    if (::mkdir(Posix(path).c_str(), 0777) == 0) return runtime_error::kNone;
    return RuntimeFromErrno(errno);
  }

  int Unlink(const char* path) override {
    if (path == nullptr) return runtime_error::kInvalid;
    return UnlinkAt(Located{AT_FDCWD, Posix(path)});
  }

  int RemoveEmptyDirectory(const char* path) override {
    if (path == nullptr) return runtime_error::kInvalid;
    const Located at{AT_FDCWD, Posix(path)};
    struct stat own;
    if (!StatOwn(at, &own)) return RuntimeFromErrno(errno);
    // msvcrt has no entry for ERROR_DIRECTORY and calls it EINVAL.
    if (S_ISLNK(own.st_mode)) {
      if (!IsLinkToFolder(at.folder, at.name)) return runtime_error::kInvalid;
      if (::unlinkat(at.folder, at.name.c_str(), 0) == 0)
        return runtime_error::kNone;
      return RuntimeFromErrno(errno);
    }
    if (!S_ISDIR(own.st_mode)) return runtime_error::kInvalid;
    if ((own.st_mode & S_IWUSR) == 0) return runtime_error::kAccess;
    if (::unlinkat(at.folder, at.name.c_str(), AT_REMOVEDIR) == 0)
      return runtime_error::kNone;
    if (errno == EEXIST) return runtime_error::kNotEmpty;
    return RuntimeFromErrno(errno);
  }

  int MakeWritable(const char* path) override {
    if (path == nullptr) return runtime_error::kInvalid;
    const std::string posix = Posix(path);
    struct stat status;
    if (::stat(posix.c_str(), &status) != 0) return RuntimeFromErrno(errno);
    // _S_IWRITE only clears the read-only attribute; every other bit,
    // a folder's read and search bits above all, stays as it was.
    if ((status.st_mode & S_IWUSR) != 0) return runtime_error::kNone;
    if (::chmod(posix.c_str(), (status.st_mode & 07777) | S_IWUSR) == 0)
      return runtime_error::kNone;
    return RuntimeFromErrno(errno);
  }

  std::uint32_t DeleteListedFile(const ListedEntry& entry) override {
    return DeleteFileAt(InSearch(entry), Posix(entry.path));
  }

  std::uint32_t RemoveListedFolder(const ListedEntry& entry) override {
    return RemoveDirectoryAt(InSearch(entry), Posix(entry.path));
  }

  int UnlinkListed(const ListedEntry& entry) override {
    return UnlinkAt(InSearch(entry));
  }

  int MakeListedWritable(const ListedEntry& entry) override {
    return MakeWritableAt(InSearch(entry));
  }

  StatusQuery QueryAttributes(const char* path,
                              std::uint32_t* attributes) override {
    if (path == nullptr) return StatusQuery::kNotFound;
    const std::string posix = Posix(path);
    struct stat status;
    struct stat own;
    if (::stat(posix.c_str(), &status) != 0 ||
        ::lstat(posix.c_str(), &own) != 0)
      return StatusQuery::kNotFound;
    *attributes = AttributesOf(posix, LastComponent(posix), own, true);
    return StatusQuery::kFound;
  }

  FindHandle* FindFirst(const char* pattern, FoundEntry* entry,
                        LinkPolicy links) override {
    if (pattern == nullptr || *pattern == '\0') return nullptr;
    const std::string posix = Posix(pattern);
    auto search = std::make_unique<PosixSearch>();
    // A slash is never the trail byte of a double-byte character, so the
    // last one in the converted text is the last separator.
    const std::size_t slash = posix.rfind('/');
    if (slash == std::string::npos) {
      search->folder_path = ".";
      search->mask = posix;
    } else {
      search->folder_path = slash == 0 ? "/" : posix.substr(0, slash);
      search->mask = posix.substr(slash + 1);
    }
    if (search->mask.empty()) return nullptr;

    if (search->mask.find_first_of("*?") == std::string::npos) {
      struct stat own;
      if (::lstat(posix.c_str(), &own) != 0) {
        RecordError(errno, ErrorFamily::kSearch, 0);
        return nullptr;
      }
      search->name = search->mask;
      Fill(*search, AttributesOf(posix, search->name, own, false), own.st_ino,
           entry);
      return search.release();
    }

    const Located at{AT_FDCWD, search->folder_path};
    return OpenSearch(std::move(search), at, links == LinkPolicy::kRefuseLink,
                      0, rules_, entry);
  }

  FindHandle* FindFirstIn(const ListedEntry& folder, const char* pattern,
                          FoundEntry* entry) override {
    if (pattern == nullptr) return nullptr;
    const std::string posix = Posix(pattern);
    const std::size_t slash = posix.rfind('/');
    if (slash == std::string::npos) return nullptr;
    auto search = std::make_unique<PosixSearch>();
    search->folder_path = Posix(folder.path);
    search->mask = posix.substr(slash + 1);
    if (search->mask.empty()) return nullptr;
    const Located at = InSearch(folder);
    return OpenSearch(std::move(search), at, true, folder.id, rules_, entry);
  }

  bool FindNext(FindHandle* search, FoundEntry* entry) override {
    auto& posix_search = static_cast<PosixSearch&>(*search);
    if (posix_search.folder == nullptr) return false;
    return Advance(posix_search, rules_, entry);
  }

  void FindClose(FindHandle* search) override {
    delete static_cast<PosixSearch*>(search);
  }

  int MessageBoxA(const char* text, const char* caption,
                  unsigned style) override {
    return ShowTerminalBox(text, caption, style, ProcessCharset());
  }

  std::uint32_t CopyFileReporting(const char* existing, const char* target,
                                  bool fail_if_exists,
                                  CopyProgress& progress) override {
    ForgetError();
    if (existing == nullptr || target == nullptr)
      return win32_error::kInvalidParameter;
    return CopyFile(Posix(existing), Posix(target), fail_if_exists, &progress);
  }

  std::unique_ptr<CopyBatch> BeginCopyBatch() override {
    std::unique_ptr<CopyBatch> ahead = BeginAheadBatch(rules_);
    return ahead != nullptr ? std::move(ahead) : Platform::BeginCopyBatch();
  }

  SystemError CauseOf(ErrorFamily family, std::uint32_t answered) override {
    return posix::CauseOf(family, answered);
  }
  std::string SystemMessage(int native) override {
    return posix::SystemMessage(native);
  }
  std::string SystemPath(const char* path) override {
    return path != nullptr ? Posix(path) : std::string();
  }
  int ReadErrorSlot() override { return errno; }
  void SetErrorSlot(bool failed, const SystemError& cause, int found) override {
    errno = failed ? cause.native : found;
  }
  std::string Environment(const char* name) override {
    return posix::Environment(name);
  }
  std::string LocaleText(const char* gbk) override {
    return ConvertFromGbk(gbk != nullptr ? gbk : "", ProcessCharset());
  }
  void WriteStandardError(const std::string& text) override {
    posix::WriteStandardError(text);
  }
  void AppendLine(const std::string& path, const std::string& line) override {
    posix::AppendLine(path, line);
  }
  std::string Stamp() override { return posix::Stamp(); }

 private:
  std::string Posix(const char* path) const {
    return ToPosixPath(path, rules_);
  }

  const ByteRules& rules_;
};

}  // namespace

bool NameIsHidden(std::string_view name) {
  return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

std::string_view LastComponent(std::string_view posix_path) {
  while (posix_path.size() > 1 && posix_path.back() == '/')
    posix_path.remove_suffix(1);
  const std::size_t slash = posix_path.rfind('/');
  return slash == std::string_view::npos ? posix_path
                                         : posix_path.substr(slash + 1);
}

std::uint32_t AttributesOf(const std::string& posix_path, std::string_view name,
                           const struct stat& own, bool follow_mark) {
  std::uint32_t attributes = 0;
  // A link shows its target's kind and permission, marked as a reparse
  // point as Wine marks it; a dangling one is a plain file, so that a tree
  // deletion still removes it.
  struct stat effective = own;
  if (S_ISLNK(own.st_mode)) {
    attributes |= attribute::kReparsePoint;
    struct stat target;
    if (::stat(posix_path.c_str(), &target) == 0) effective = target;
  }
  if (S_ISDIR(effective.st_mode)) attributes |= attribute::kDirectory;
  if ((effective.st_mode & S_IWUSR) == 0) attributes |= attribute::kReadOnly;
  if (NameIsHidden(name)) attributes |= attribute::kHidden;
  // "." and ".." stand for folders listed elsewhere under their own names.
  if (name != "." && name != "..")
    attributes |= DosMarks(posix_path, follow_mark);
  return attributes;
}

}  // namespace posix

Platform& NativePlatform() {
  static posix::PosixPlatform platform;
  return platform;
}

}  // namespace tw
