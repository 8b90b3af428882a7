// The backend makes a copy's new file with an openat that no other of its
// opens looks like: unnamed (O_TMPFILE), or under a name that was free
// (O_CREAT with O_EXCL). A fake of the openat row that means to fail or
// watch only the new files passes every other open on unchanged.
#pragma once

#include <fcntl.h>

namespace tw_test {

inline bool OpensANewFile(int flags) {
#if defined(O_TMPFILE)
  if ((flags & O_TMPFILE) == O_TMPFILE) return true;
#endif
  return (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
}

}  // namespace tw_test
