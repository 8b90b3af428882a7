// Whether a copy made ahead must be read at its turn instead.
#pragma once

#include <string>

namespace tw::posix {

// Whether a copy made ahead must instead be read at its turn. Copies before
// it in the batch replace entries of the target's folder, so a source whose
// name is in that folder, or that is reached through a link at any step of
// its path (a link may lead through such an entry, or be one), may be
// another file at its turn than it is ahead. The source's last step is
// told by its open (opened_through_link); the steps of its folder are
// looked at once for each folder on each thread. Answers true when it
// cannot tell.
bool ReadAtItsTurn(const std::string& source, bool opened_through_link,
                   const std::string& folder);

}  // namespace tw::posix
