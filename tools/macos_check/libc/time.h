// <time.h> as macOS declares it: no Linux-only clocks (boot time, coarse, TAI, alarms), no POSIX
// per-process timers or clock_nanosleep; the clocks Darwin adds.
#define timer_create kq_linux_only_timer_create
#define timer_delete kq_linux_only_timer_delete
#define timer_settime kq_linux_only_timer_settime
#define timer_gettime kq_linux_only_timer_gettime
#define timer_getoverrun kq_linux_only_timer_getoverrun
#define clock_nanosleep kq_linux_only_clock_nanosleep
#include_next <time.h>
#undef timer_create
#undef timer_delete
#undef timer_settime
#undef timer_gettime
#undef timer_getoverrun
#undef clock_nanosleep
#undef CLOCK_BOOTTIME
#undef CLOCK_BOOTTIME_ALARM
#undef CLOCK_REALTIME_ALARM
#undef CLOCK_REALTIME_COARSE
#undef CLOCK_MONOTONIC_COARSE
#undef CLOCK_TAI
#ifndef CLOCK_UPTIME_RAW
#define CLOCK_MONOTONIC_RAW_APPROX 5
#define CLOCK_UPTIME_RAW 8
#define CLOCK_UPTIME_RAW_APPROX 9
#endif
