// <signal.h> as macOS declares it: no real-time signals (SIGRTMIN, SIGRTMAX), sigtimedwait or
// sigwaitinfo.
#define sigtimedwait kq_linux_only_sigtimedwait
#define sigwaitinfo kq_linux_only_sigwaitinfo
#include_next <signal.h>
#undef sigtimedwait
#undef sigwaitinfo
#undef SIGRTMIN
#undef SIGRTMAX
