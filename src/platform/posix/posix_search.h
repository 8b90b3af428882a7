// The directory search of the POSIX backend.
#pragma once

#include <string>

#include "platform/directory_search.h"
#include "platform/text_rules.h"

namespace tw::posix {

// StartSearch, StartSearchIn, NextEntry and EndSearch of file_system.h, on
// texts already turned into POSIX paths; posix_folder is the listed folder's.
SearchStart StartSearchAt(const std::string& posix_pattern, FoundEntry* entry,
                          LinkPolicy links, SearchDetail detail,
                          const TextRules& rules);
SearchStart StartSearchInListed(const ListedEntry& folder,
                                const std::string& posix_folder,
                                const std::string& posix_pattern,
                                FoundEntry* entry, const TextRules& rules);
bool NextEntryOf(SearchHandle* search, FoundEntry* entry,
                 const TextRules& rules);
void CloseSearch(SearchHandle* search);

}  // namespace tw::posix
