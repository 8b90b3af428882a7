// A batch of copies, each made as FileSystem::Copy(source, target, false)
// makes one, told in order and named in the same order.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "platform/copy_options.h"
#include "platform/system_error.h"

namespace tw {

// A backend may make the copies ahead of their naming, on threads of its
// own while the batch lives; each target gets its name only when the
// calling thread asks, so that targets appear one after another as told and
// a later one never before an earlier one. The batch holds the copies told
// and not yet named, never more than its window: a backend that makes them
// ahead keeps one slot for each.
class CopyBatch {
 public:
  struct Copy {
    std::string source;
    std::string target;
    CopyWhen when;
  };

  // Discards every copy told and not yet named: nothing of it appears.
  // Any thread the batch started has ended when this returns.
  virtual ~CopyBatch() = default;
  // How many copies may wait for their naming at once; at least 1.
  virtual std::size_t Window() const = 0;
  // Whether Window() copies wait: the oldest is to be named before the
  // next is told.
  bool Full() const { return Waiting() >= Window(); }
  // How many copies are told and not yet named.
  std::size_t Waiting() const { return waiting_.size(); }
  // Tells the next copy of the batch; the texts are copied at once. A full
  // batch refuses it and answers false: nothing of it is kept.
  bool Tell(const char* source, const char* target, CopyWhen when);
  // Gives the oldest told copy its name and answers as FileSystem::Copy
  // answers; a copy passed over (CopyWhen::kIfVisible) answers kNone. With
  // no copy waiting it names nothing and answers kInvalidParameter.
  Win32Result NameNext();
  // The copy that NameNext named last, whose answer it gave.
  const Copy& Named() const { return named_; }
  // Puts every copy named so far on the disk with its name, where the
  // backend flushes copies at all, so that a power cut after it loses none
  // of them; answers as a copy that failed would. Asked once the last copy
  // is named, before the call answers; a batch that ends without it (a
  // copy failed) keeps what it named all the same.
  virtual Win32Result Settle() { return {}; }

 protected:
  // The backend's part of Tell, with the copy now waiting (the newest).
  virtual void Begin(const Copy& copy) = 0;
  // The backend's part of NameNext: makes and names the oldest copy told.
  virtual Win32Result Make(const Copy& oldest) = 0;

 private:
  std::deque<Copy> waiting_;
  Copy named_{};
};

}  // namespace tw
