// The thread that owns every window, web view and menu. The native interface (Platform, Window,
// Webview) is called on it alone; only Platform::post may be called from any thread. Builds with
// thread checks (KQ_THREAD_CHECKS: the development and sanitizer builds) end the program at a call
// from another thread, naming the function, so a command marked to run elsewhere is caught by the
// first test that runs it.
#pragma once

namespace kq::native {

// Records the calling thread as the main thread; the platform does so when it is made.
void claim_main_thread();
// Whether the calling thread is the one claimed (false before any claim).
bool is_main_thread();
// Ends the program with "<function> was called off the main thread" when a thread was claimed and
// the caller is another one.
void expect_main_thread(const char* function);

}  // namespace kq::native

#if defined(KQ_THREAD_CHECKS) && KQ_THREAD_CHECKS
#define KQ_MAIN_THREAD_ONLY() ::kq::native::expect_main_thread(__func__)
#else
#define KQ_MAIN_THREAD_ONLY() static_cast<void>(0)
#endif
