// The Win32 attributes of POSIX entries: the kind and the write bit, the
// dot-file and DOSATTRIB marks Wine shows as hidden, and the owner's write
// bit given back as _chmod(_S_IWRITE) gives it; and which statuses are of
// one file.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include "platform/posix/posix_attributes.h"
#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_descriptor_path.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_located.h"
#include "platform/posix/posix_text.h"

namespace tw::posix {
namespace {

constexpr std::uint32_t kDosMarks = attribute::kHidden | attribute::kSystem;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

#if defined(__linux__)
// Where Wine (and Samba) keep the hidden and system marks.
constexpr const char* kMarksAttribute = "user.DOSATTRIB";

// The marks in the attribute that fetch(buffer, size) reads. Samba's form
// carries a binary record after the number, longer than Wine's text. Any
// failure (ENODATA and ENOTSUP above all) means no marks.
template <typename Fetch>
std::uint32_t MarksFetched(const Fetch& fetch) {
  std::string value(64, '\0');
  const ssize_t size = FetchGrowing(&value, fetch);
  if (size <= 0) return 0;
  return ParseDosAttributes(
             std::string_view(value.data(), static_cast<std::size_t>(size))) &
         kDosMarks;
}
#endif

std::uint32_t DosMarks(const std::string& posix_path, bool follow) {
#if defined(__linux__)
  return MarksFetched([&](char* value, std::size_t size) {
    return follow ? ActiveSystemCalls().getxattr(posix_path.c_str(),
                                                 kMarksAttribute, value, size)
                  : ActiveSystemCalls().lgetxattr(posix_path.c_str(),
                                                  kMarksAttribute, value, size);
  });
#else
  (void)posix_path;
  (void)follow;
  return 0;
#endif
}

}  // namespace

std::uint32_t DosMarksOfOpenFile(int fd) {
#if defined(__linux__)
  return MarksFetched([fd](char* value, std::size_t size) {
    return ActiveSystemCalls().fgetxattr(fd, kMarksAttribute, value, size);
  });
#else
  (void)fd;
  return 0;
#endif
}

std::uint32_t ParseDosAttributes(std::string_view value) {
  if (value.size() < 3 || value[0] != '0' ||
      (value[1] != 'x' && value[1] != 'X'))
    return 0;
  std::uint32_t attributes = 0;
  for (std::size_t i = 2; i < value.size() && i < 10; ++i) {
    const int digit = HexValue(value[i]);
    if (digit < 0) break;
    attributes = attributes << 4 | static_cast<std::uint32_t>(digit);
  }
  return attributes;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool NameIsHidden(std::string_view name) {
  return !name.empty() && name.front() == '.' && name != "." && name != "..";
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
    if (ActiveSystemCalls().fstatat(AT_FDCWD, posix_path.c_str(), &target, 0) ==
        0)
      effective = target;
  }
  if (S_ISDIR(effective.st_mode)) attributes |= attribute::kDirectory;
  if ((effective.st_mode & S_IWUSR) == 0) attributes |= attribute::kReadOnly;
  if (NameIsHidden(name)) attributes |= attribute::kHidden;
  // "." and ".." stand for folders listed elsewhere under their own names.
  if (name != "." && name != "..")
    attributes |= DosMarks(posix_path, follow_mark);
  return attributes;
}

StatusQuery QueryAttributesAt(const std::string& posix_path,
                              std::uint32_t* attributes) {
  struct stat status;
  struct stat own;
  if (ActiveSystemCalls().fstatat(AT_FDCWD, posix_path.c_str(), &status, 0) !=
          0 ||
      ActiveSystemCalls().fstatat(AT_FDCWD, posix_path.c_str(), &own,
                                  AT_SYMLINK_NOFOLLOW) != 0)
    return StatusQuery::kNotFound;
  *attributes = AttributesOf(posix_path, LastComponent(posix_path), own, true);
  return StatusQuery::kFound;
}

RuntimeResult MakeWritablePath(const std::string& posix_path) {
  struct stat status;
  if (ActiveSystemCalls().fstatat(AT_FDCWD, posix_path.c_str(), &status, 0) !=
      0)
    return RuntimeFromErrno(errno);
  // _S_IWRITE only clears the read-only attribute; every other bit,
  // a folder's read and search bits above all, stays as it was.
  if ((status.st_mode & S_IWUSR) != 0) return {};
  if (ActiveSystemCalls().fchmodat(AT_FDCWD, posix_path.c_str(),
                                   (status.st_mode & 07777) | S_IWUSR, 0) == 0)
    return {};
  return RuntimeFromErrno(errno);
}

// The entry itself is held while its mode changes, so a link put in its
// place meanwhile is refused rather than followed out of the tree.
RuntimeResult MakeWritableAt(const Located& at) {
#if defined(__linux__)
  const Descriptor held(ActiveSystemCalls().openat(
      at.folder, at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
  if (held.get() < 0) return RuntimeFromErrno(errno);
  struct stat status;
  int error = ActiveSystemCalls().fstat(held.get(), &status) == 0 ? 0 : errno;
  if (error == 0 && S_ISLNK(status.st_mode)) error = EACCES;
  if (error == 0 && (status.st_mode & S_IWUSR) == 0) {
    // fchmod refuses a descriptor opened for the path alone; its entry in
    // /proc names the very file it holds. Without /proc, the change goes by
    // name after all, in the folder the search holds.
    const mode_t mode = (status.st_mode & 07777) | S_IWUSR;
    const std::string held_path = DescriptorPath(held.get());
    if (ActiveSystemCalls().fchmodat(AT_FDCWD, held_path.c_str(), mode, 0) != 0)
      error = errno == ENOENT ? (ActiveSystemCalls().fchmodat(
                                     at.folder, at.name.c_str(), mode, 0) == 0
                                     ? 0
                                     : errno)
                              : errno;
  }
  return error == 0 ? RuntimeResult{} : RuntimeFromErrno(error);
#else
  struct stat status;
  if (ActiveSystemCalls().fstatat(at.folder, at.name.c_str(), &status,
                                  AT_SYMLINK_NOFOLLOW) != 0)
    return RuntimeFromErrno(errno);
  if (S_ISLNK(status.st_mode)) return RuntimeFromErrno(EACCES);
  if ((status.st_mode & S_IWUSR) != 0) return {};
  if (ActiveSystemCalls().fchmodat(at.folder, at.name.c_str(),
                                   (status.st_mode & 07777) | S_IWUSR, 0) == 0)
    return {};
  return RuntimeFromErrno(errno);
#endif
}

}  // namespace tw::posix
