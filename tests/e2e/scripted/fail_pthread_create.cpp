// A preload shim: pthread_create succeeds for the first FAIL_PTHREAD_CREATE_AFTER calls of the
// process and fails with EAGAIN from then on, as it does under a process limit (ulimit -u) that
// the tests cannot set up when they run as root.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<long> calls{0};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  const char* after = std::getenv("FAIL_PTHREAD_CREATE_AFTER");
  if (after != nullptr && calls.fetch_add(1) >= std::atol(after)) return EAGAIN;
  static const auto real = reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
  return real(thread, attributes, start, argument);
}
