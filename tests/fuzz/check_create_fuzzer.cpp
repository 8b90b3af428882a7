// DoCreateFolder and DoCheckFile on fuzzed texts, under GBK rules, where the
// trail byte of a character may be a backslash. The texts are relative and
// the calls stay in the scratch folder; a folder that was made must then be
// found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/path_text.h"
#include "fuzz/fuzz_scratch.h"
#include "tarnwick.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The backend reads its rules from the environment once, at its first
  // call; the locale need not be installed for its name to tell.
  setenv("LC_ALL", "zh_CN.GBK", 1);
  tw_fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // Long texts only build deeper chains of the same folders.
  if (size > 256) return -1;
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string text(bytes, strnlen(bytes, size));  // as a host passes it
  if (tw_fuzz::CouldLeave(text)) return -1;
  {
    tw_fuzz::ConfinedPlatform platform;
    const bool made = DoCreateFolder(text.c_str()) == 1;
    DoCheckFile(text.c_str());
    // A search of a text that ends in a separator finds nothing, as on
    // Windows; the folder is looked for under the text without them. A
    // slash after a lead byte (never so in valid GBK) is a trail byte to
    // the core and a separator to the system, so such a text has no
    // spelling without one.
    const std::string folder(tw::TrimTrailingSeparators(text, platform));
    if (made && !folder.empty() && folder.back() != '/' &&
        DoCheckFile(folder.c_str()) != 1)
      tw_fuzz::Fail("a folder that was made is not found", text);
    if (platform.OpenSearches() != 0)
      tw_fuzz::Fail("a search was left open", text);
  }
  tw_fuzz::EmptyScratchFolder();
  return 0;
}
