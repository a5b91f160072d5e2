#pragma once

// Orderings that ThreadSanitizer cannot see by itself. Qt's own code is not instrumented, so the
// wait for a QThread (QThread::wait, built on Qt's futex mutex) orders nothing in its eyes: the
// thread's last accesses would look racy against whatever the waiter does next. A thread marks
// its end with MORVANE_TSAN_RELEASE(obj), the waiter calls MORVANE_TSAN_ACQUIRE(obj) once the
// wait returns. Nothing in other builds.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVANE_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define MORVANE_TSAN 1
#endif

#ifdef MORVANE_TSAN
#include <sanitizer/tsan_interface.h>
#define MORVANE_TSAN_RELEASE(obj) __tsan_release(static_cast<void*>(obj))
#define MORVANE_TSAN_ACQUIRE(obj) __tsan_acquire(static_cast<void*>(obj))
#else
#define MORVANE_TSAN_RELEASE(obj) ((void)0)
#define MORVANE_TSAN_ACQUIRE(obj) ((void)0)
#endif
