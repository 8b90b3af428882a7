// An open file descriptor, and a folder's listing read through one, each
// closed when its owner ends, so that no early return of a system call's
// failure leaves one open.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/posix_system_calls.h"

namespace tw::posix {

// How a folder is opened to make names in, which needs no right to read it.
#if defined(O_PATH)
inline constexpr int kFolderOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
inline constexpr int kFolderOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ActiveSystemCalls().close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ActiveSystemCalls().close(fd_);
    fd_ = fd;
  }
  // Lets go of the descriptor without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, for the caller to see what close says (a late write error
  // on some file systems).
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ActiveSystemCalls().close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// The entries of an open folder, read in the order the folder gives them.
// Once listed, the folder's descriptor is the listing's own: it stays open
// for the entries' calls through it until the listing ends.
class FolderListing {
 public:
  FolderListing() = default;
  // Lists the open folder; when it cannot be listed the listing is empty
  // (Listed() false, errno says why) and the descriptor is closed.
  explicit FolderListing(Descriptor folder)
      : listing_(folder.get() >= 0 ? ActiveSystemCalls().fdopendir(folder.get())
                                   : nullptr) {
    if (listing_ != nullptr) (void)folder.Release();
  }
  ~FolderListing() {
    if (listing_ != nullptr) ActiveSystemCalls().closedir(listing_);
  }
  FolderListing(FolderListing&& other) noexcept : listing_(other.listing_) {
    other.listing_ = nullptr;
  }
  FolderListing& operator=(FolderListing&& other) noexcept {
    if (this != &other) {
      if (listing_ != nullptr) ActiveSystemCalls().closedir(listing_);
      listing_ = other.listing_;
      other.listing_ = nullptr;
    }
    return *this;
  }

  bool Listed() const { return listing_ != nullptr; }
  // The folder's descriptor, for calls on its entries by name.
  int fd() const { return ::dirfd(listing_); }
  // The next entry, or null at the end.
  const dirent* Next() { return ActiveSystemCalls().readdir(listing_); }

 private:
  DIR* listing_ = nullptr;
};

}  // namespace tw::posix
