// The user attributes a copy carries over from its source.
#pragma once

namespace tw::posix {

// The source's user.* extended attributes onto the new file: the hidden
// and system marks (user.DOSATTRIB) and what programs keep there of a
// file's own. The other namespaces (ACLs, capabilities, security labels)
// are the target folder's to give, as for any new file. Answers 0 or the
// errno value of a failure that is the copy's (a full disk, an I/O error).
int CopyUserAttributes(int in, int out);

}  // namespace tw::posix
