#include "core/file_copy.h"

#include "core/failure.h"
#include "core/host_hooks.h"
#include "core/notices.h"
#include "platform/platform.h"

namespace tw {

bool CopyOneFile(const std::string& source, const std::string& destination,
                 bool fail_if_exists) {
  if (source == destination) return true;
  const Win32Result copied =
      CopyFileTold(ActiveFileSystem(), source, destination, fail_if_exists);
  if (copied.Succeeded()) return true;
  RecordCopyFailure(source, destination, copied);
  ShowCopyOrMoveNotice(copied.error);
  return false;
}

}  // namespace tw
