// The removal of one entry, in the errno numbering, for both families.
#pragma once

#include "platform/posix/posix_located.h"

namespace tw::posix {

// How the removal of one entry ended: 0, or the errno value that stopped it.
// by_rule marks a refusal of Windows' rules rather than of the system's own
// call: EACCES for the entry's kind or its read-only mark, ENOTDIR for a
// folder's removal of what is no folder (nor a link to one).
struct Removal {
  int error = 0;
  bool by_rule = false;
};

// The removal of a file (DeleteFileA, _unlink) and of an empty folder
// (RemoveDirectoryA, _rmdir), in the errno numbering; each family's call
// maps the one outcome to its own numbers.
Removal RemoveFileAt(const Located& at);
Removal RemoveFolderAt(const Located& at);

}  // namespace tw::posix
