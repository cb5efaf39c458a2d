// Owning pthread attributes, for threads that need a stack size of their own.
#pragma once

#include <pthread.h>

namespace kolmi {

class ThreadAttributes {
 public:
  ThreadAttributes() { ready_ = pthread_attr_init(&attributes_) == 0; }
  ~ThreadAttributes() {
    if (ready_) pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  // Null when the attributes could not be made.
  pthread_attr_t* get() { return ready_ ? &attributes_ : nullptr; }

 private:
  pthread_attr_t attributes_{};
  bool ready_ = false;
};

}  // namespace kolmi
