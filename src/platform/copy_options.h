// What a copy is told beside its two paths: whether it is made for a hidden
// source, whom it tells of its bytes, and which side its failure was on.
#pragma once

#include <cstdint>

#include "platform/file_attributes.h"

namespace tw {

// Which of a failed copy's two paths its cause is about, as cp tells it.
enum class CopySide {
  kUnknown,           // both, or the copy's data (a full disk, an I/O error)
  kSourceMissing,     // the source is not there (or its folder is not)
  kSourceUnreadable,  // the source is there but cannot be read
  kSourceIsFolder,    // the source is a folder
  kTarget,            // the target cannot be made or replaced
  kSameFile,          // the target is the source under another spelling
};

// Told of a copy's bytes as they go, when a caller asks for it; answering
// false stops the copy, which then fails with ERROR_REQUEST_ABORTED and
// leaves nothing of itself, as CopyFileEx does on PROGRESS_CANCEL.
class CopyProgress {
 public:
  virtual ~CopyProgress() = default;
  virtual bool BytesCopied(std::uint64_t done, std::uint64_t total) = 0;
};

// Whether a copy is made whatever its source's marks, or only when the
// source is not hidden: a hidden source is passed over, with nothing made
// and no failure, as a folder copy passes over hidden files.
enum class CopyWhen { kAlways, kIfVisible };

// Hidden files are passed over: the folder copy and the subfolder move pass
// over the hidden entries they list, and a copy made only when its source is
// visible passes over a source whose marks turn out hidden. Whether an entry
// of these attributes is passed over is decided here, for all of them.
constexpr bool PassedOverAsHidden(std::uint32_t attributes) {
  return (attributes & attribute::kHidden) != 0;
}

// Whether a copy made `when` passes over a source of these attributes.
constexpr bool PassesOver(CopyWhen when, std::uint32_t attributes) {
  return when == CopyWhen::kIfVisible && PassedOverAsHidden(attributes);
}

// The same by what look(&attributes), a QueryAttributes of the source,
// finds: not looked at for a copy made always, and false when the source
// cannot be examined, so that its copy fails as it would.
template <typename Look>
bool PassesOverLooked(CopyWhen when, const Look& look) {
  if (when == CopyWhen::kAlways) return false;
  std::uint32_t attributes = 0;
  return look(&attributes) == StatusQuery::kFound &&
         PassesOver(when, attributes);
}

}  // namespace tw
