// The temporaries that ended processes left behind.
#pragma once

#include <string>

namespace tw::posix {

// Removes from folder the temporaries that a process which has ended left
// there: plain files of this process's user, named as TemporaryName names
// them after a process that ProcessIsGone, and such a process's folders of
// temporaries (TemporaryFolderName) with the temporaries in them. Answers
// how many entries it removed.
int RemoveLeftovers(const std::string& folder);

// RemoveLeftovers, unless this thread did so for folder within the last
// second: the price of one listing is paid once per batch, not per file.
void LookForLeftovers(const std::string& folder);

// LookForLeftovers in the folder a copy onto target makes its temporary in.
void LookForLeftoversBeside(const std::string& target);

}  // namespace tw::posix
