/*
 * Keeps the calling thread's objects on a linked list and frees them together, last adopted first.
 */
#include "platform/thread_state.h"

namespace tw {
namespace {

thread_local ThreadObject* adopted = nullptr;

}  // namespace

void AdoptForThread(ThreadObject* object, ThreadObject** holder) {
  if (adopted == nullptr) ArrangeThreadEnd();
  object->holder_ = holder;
  object->next_ = adopted;
  adopted = object;
  *holder = object;
}

void EndThreadState() {
  ThreadObject* object = adopted;
  // Detached first, so adoption during a destructor starts a new list.
  adopted = nullptr;
  while (object != nullptr) {
    ThreadObject* const next = object->next_;
    *object->holder_ = nullptr;
    delete object;
    object = next;
  }
}

}  // namespace tw
