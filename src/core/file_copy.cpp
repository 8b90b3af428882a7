#include "core/file_copy.h"

#include "core/notices.h"
#include "platform/platform.h"

namespace tw {

bool CopyOneFile(const std::string& source, const std::string& destination,
                 bool fail_if_exists) {
  if (source == destination) return true;
  const std::uint32_t error = ActivePlatform().CopyFileA(
      source.c_str(), destination.c_str(), fail_if_exists);
  if (error == win32_error::kNone) return true;
  ShowCopyOrMoveNotice(error);
  return false;
}

}  // namespace tw
