// ThreadAnnotations: Clang's thread-safety attributes behind short macros, so that each
// member of shared state names the mutex that guards it and a function names the lock it
// expects its caller to hold. GCC, which builds this tree, sees nothing. Clang checks them
// with -Wthread-safety where the standard library marks std::mutex and its guards as
// capabilities (libc++ with _LIBCPP_ENABLE_THREAD_SAFETY_ANNOTATIONS); over libstdc++
// they are the record of which lock guards what.
//   std::mutex mutex_;
//   std::map<std::string, int> names_ GUARDED_BY(mutex_);
//   void Prune() REQUIRES(mutex_);
#pragma once

#if defined(__clang__)
#define VELUMAR_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VELUMAR_THREAD_ANNOTATION(x)
#endif

#define GUARDED_BY(x) VELUMAR_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) VELUMAR_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_AFTER(...) VELUMAR_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define ACQUIRED_BEFORE(...) VELUMAR_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define REQUIRES(...) VELUMAR_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) VELUMAR_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
