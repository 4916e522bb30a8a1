/*
 * Names the calling thread through pthreads, ignoring any failure.
 */
#include "platform/posix/thread_name.hpp"

#include <pthread.h>

namespace tolvik {

void name_this_thread(const char* name) {
  (void)pthread_setname_np(pthread_self(), name);
}

}  // namespace tolvik
