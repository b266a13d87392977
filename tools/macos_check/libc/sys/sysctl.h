// <sys/sysctl.h> with <sys/proc.h>'s extern_proc, the declarations the program uses (man
// sysctl(3)): {CTL_KERN, KERN_PROC, KERN_PROC_PID, pid} reads a process's kinfo_proc, whose
// kp_proc.p_starttime is when it started (wall clock). Declarations only: glibc has no
// <sys/sysctl.h>, and the fields before and after those named are left out.
#pragma once
#include <stddef.h>
#include <sys/time.h>
#include <sys/types.h>
#define CTL_KERN 1
#define KERN_PROC 14
#define KERN_PROC_PID 1
struct extern_proc {
  union {
    struct timeval __p_starttime;
  } p_un;
};
#define p_starttime p_un.__p_starttime
struct kinfo_proc {
  struct extern_proc kp_proc;
};
extern "C" int sysctl(int* name, u_int namelen, void* oldp, size_t* oldlenp, void* newp,
                      size_t newlen);
