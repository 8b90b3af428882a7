// The Win32 attributes of POSIX entries: the kind and the write bit, and
// the dot-file and DOSATTRIB marks Wine shows as hidden.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include "platform/posix/posix_attributes.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_system_calls.h"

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

}  // namespace tw::posix
