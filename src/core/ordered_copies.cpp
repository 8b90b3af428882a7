#include "core/ordered_copies.h"

#include "core/failure.h"
#include "core/file_copy.h"
#include "core/host_hooks.h"
#include "core/notices.h"

namespace tw {

OrderedCopies::OrderedCopies() {
  if (!ProgressWatched()) batch_ = ActiveFileSystem().BeginCopyBatch();
}

OrderedCopies::~OrderedCopies() = default;

bool OrderedCopies::Add(const std::string& source, const std::string& target,
                        CopyWhen when) {
  if (failed_) return false;
  if (batch_ == nullptr) {
    if (PassesOverSource(ActiveFileSystem(), when, source.c_str())) return true;
    failed_ = !CopyOneFile(source, target, false);
    return !failed_;
  }
  // A file is its own copy already; CopyOneFile makes none either.
  if (source == target) return true;
  // Asked to stop: the copies made ahead go, as after a failure, and this
  // one is not begun.
  if (StopAsked()) {
    batch_.reset();
    failed_ = true;
    RecordCopyFailure(
        source, target,
        ActiveFileSystem().Win32Refusal(win32_error::kRequestAborted));
    return false;
  }
  // Add never leaves the batch full, so the copy is always taken; once the
  // window fills, its oldest copy is named at once.
  batch_->Tell(source.c_str(), target.c_str(), when);
  return !batch_->Full() || NameOldest();
}

bool OrderedCopies::Finish() {
  while (batch_ != nullptr && batch_->Waiting() > 0)
    if (!NameOldest()) return false;
  if (batch_ != nullptr && !failed_) {
    const Win32Result settled = batch_->Settle();
    if (!settled.Succeeded()) return Fail(settled);
  }
  // Ended, with its threads, before whatever the caller shows next.
  batch_.reset();
  return !failed_;
}

bool OrderedCopies::NameOldest() {
  const Win32Result named = batch_->NameNext();
  if (named.Succeeded()) return true;
  return Fail(named);
}

bool OrderedCopies::Fail(const Win32Result& named) {
  RecordCopyFailure(batch_->Named().source, batch_->Named().target, named);
  // The copies made ahead are gone, and every thread of the batch with
  // them, before the notice waits for the user.
  batch_.reset();
  failed_ = true;
  ShowCopyOrMoveNotice(named.error);
  return false;
}

}  // namespace tw
