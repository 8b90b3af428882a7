// The source's user extended attributes onto a copy's new file.
#include <errno.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <string>
#include <string_view>

#include "platform/posix/posix_attributes.h"
#include "platform/posix/posix_copy_attributes.h"
#include "platform/posix/posix_system_calls.h"

namespace tw::posix {
namespace {

// The errors by which a file system says it keeps no such attribute (or
// not one this big), as opposed to the copy failing.
bool KeepsNoSuchAttribute(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM ||
         error == EACCES || error == E2BIG || error == ERANGE ||
         error == ENOSYS;
}

}  // namespace

// The source's user.* extended attributes onto the new file: the hidden
// and system marks (user.DOSATTRIB) and what programs keep there of a
// file's own. The other namespaces (ACLs, capabilities, security labels)
// are the target folder's to give, as for any new file. Answers 0 or the
// errno value of a failure that is the copy's (a full disk, an I/O error).
int CopyUserAttributes(int in, int out) {
#if defined(__linux__)
  std::string names(256, '\0');
  const ssize_t size = FetchGrowing(&names, [in](char* list, std::size_t room) {
    return ActiveSystemCalls().flistxattr(in, list, room);
  });
  if (size <= 0) return 0;
  names.resize(static_cast<std::size_t>(size));
  std::string value(256, '\0');
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    if (std::string_view(name).substr(0, 5) != "user.") continue;
    const ssize_t length =
        FetchGrowing(&value, [in, name](char* data, std::size_t room) {
          return ActiveSystemCalls().fgetxattr(in, name, data, room);
        });
    // Gone since the listing, or changed beyond the size just asked.
    if (length < 0) continue;
    if (ActiveSystemCalls().fsetxattr(out, name, value.data(),
                                      static_cast<std::size_t>(length),
                                      0) != 0 &&
        !KeepsNoSuchAttribute(errno))
      return errno;
  }
#else
  (void)in;
  (void)out;
#endif
  return 0;
}

}  // namespace tw::posix
