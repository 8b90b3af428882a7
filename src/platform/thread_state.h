// What the library keeps for a thread from one call to the next (its last
// failure, the folders it lately swept for leftovers).
//
// Such an object is held through a plain pointer and freed by
// EndThreadState, never by a thread_local destructor. The static Windows
// runtime registers those destructors under a key of its own, which it
// deletes inside the DLL's detach at the process's exit; that deletion was
// seen to wait there for ever, so that a host that had called the library
// from threads of its own never ended. Natively EndThreadState runs when a
// thread ends (ArrangeThreadEnd); the DLL calls it from its own thread
// detach.
#pragma once

namespace tw {

class ThreadObject {
 public:
  virtual ~ThreadObject() = default;

 private:
  friend void AdoptForThread(ThreadObject* object, ThreadObject** holder);
  friend void EndThreadState();
  ThreadObject* next_ = nullptr;
  ThreadObject** holder_ = nullptr;  // emptied when the object is freed
};

// Makes object the calling thread's, held in *holder, which is one of the
// thread's own pointers.
void AdoptForThread(ThreadObject* object, ThreadObject** holder);

// Frees every object the calling thread adopted, emptying their holders:
// a later call on the thread makes new ones.
void EndThreadState();

// Has EndThreadState run when the calling thread ends, where the backend
// can arrange it (natively); on Windows the DLL's thread detach calls it.
void ArrangeThreadEnd();

// The calling thread's T, made on the thread's first use.
template <typename T>
T& ThreadOwn() {
  struct Held final : ThreadObject {
    T value{};
  };
  thread_local ThreadObject* held = nullptr;
  if (held == nullptr) AdoptForThread(new Held(), &held);
  return static_cast<Held*>(held)->value;
}

}  // namespace tw
