#include "core/file_copy.h"

#include "core/failure.h"
#include "core/host_hooks.h"
#include "core/notices.h"
#include "platform/platform.h"

namespace tw {

bool CopyOneFile(const std::string& source, const std::string& destination,
                 bool fail_if_exists) {
  if (source == destination) return true;
  const std::uint32_t error =
      CopyFileTold(ActivePlatform(), source, destination, fail_if_exists);
  if (error == win32_error::kNone) return true;
  RecordCopyFailure(source, destination, error);
  ShowCopyOrMoveNotice(error);
  return false;
}

}  // namespace tw
