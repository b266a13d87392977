// <pthread.h> as macOS declares it: pthread_setname_np names only the calling thread (man
// pthread_setname_np: "int pthread_setname_np(const char *name)"); no glibc CPU affinity or
// join extensions; Darwin's own relative timed wait (Boost.Asio uses it there).
#define pthread_setname_np kq_linux_pthread_setname_np
#define pthread_setaffinity_np kq_linux_only_pthread_setaffinity_np
#define pthread_getaffinity_np kq_linux_only_pthread_getaffinity_np
#define pthread_attr_setaffinity_np kq_linux_only_pthread_attr_setaffinity_np
#define pthread_tryjoin_np kq_linux_only_pthread_tryjoin_np
#define pthread_timedjoin_np kq_linux_only_pthread_timedjoin_np
#define pthread_getattr_np kq_linux_only_pthread_getattr_np
#include_next <pthread.h>
#undef pthread_setname_np
#undef pthread_setaffinity_np
#undef pthread_getaffinity_np
#undef pthread_attr_setaffinity_np
#undef pthread_tryjoin_np
#undef pthread_timedjoin_np
#undef pthread_getattr_np
#ifndef KQ_MACOS_PTHREAD
#define KQ_MACOS_PTHREAD
extern "C" {
int pthread_setname_np(const char* name);
int pthread_cond_timedwait_relative_np(pthread_cond_t* cond, pthread_mutex_t* mutex,
                                       const struct timespec* reltime);
int pthread_threadid_np(pthread_t thread, __uint64_t* thread_id);
int pthread_main_np(void);
}
#endif
