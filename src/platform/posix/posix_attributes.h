// Attributes and hidden marks: the Win32 attributes of an entry, as Wine
// keeps them on POSIX (the mode, a leading dot, user.DOSATTRIB).
#pragma once

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_attributes.h"

namespace tw::posix {

// One extended-attribute call that fills a buffer (getxattr, flistxattr
// and their kin, as fetch(buffer, size)) into *value, from its present
// size; when that is too small (ERANGE), asked again at the size the
// system then names. Answers the length, or -1 with errno.
template <typename Fetch>
ssize_t FetchGrowing(std::string* value, const Fetch& fetch) {
  ssize_t size = fetch(value->data(), value->size());
  if (size >= 0 || errno != ERANGE) return size;
  size = fetch(nullptr, 0);
  if (size <= 0) return size;
  value->resize(static_cast<std::size_t>(size));
  return fetch(value->data(), value->size());
}

// The attribute number held in a user.DOSATTRIB value ("0x22"), 0 when the
// value does not start with one.
std::uint32_t ParseDosAttributes(std::string_view value);

// The hidden and system marks (user.DOSATTRIB) of an open file.
std::uint32_t DosMarksOfOpenFile(int fd);

// Hidden by its name alone, as Wine has it: a leading dot, "." and ".." apart.
bool NameIsHidden(std::string_view name);

// The Win32 attributes of the entry at posix_path named name, whose own
// status (not following a link) is own. The DOSATTRIB mark is read from the
// link's target when follow_mark is set, else from the entry itself.
std::uint32_t AttributesOf(const std::string& posix_path, std::string_view name,
                           const struct stat& own, bool follow_mark);

// QueryAttributes on a POSIX path, following a link.
StatusQuery QueryAttributesAt(const std::string& posix_path,
                              std::uint32_t* attributes);

}  // namespace tw::posix
