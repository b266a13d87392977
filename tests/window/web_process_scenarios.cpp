// The page's web content process ending: killed, in a crash loop, past its memory limit. The
// program loads the page again or shows its own page, and a person's key press brings it back.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "native/gtk/gtk_test_seam.hpp"
#include "native/page_memory.hpp"
#include "probe.hpp"

namespace kq::probe {

namespace seam = native::gtk::test_seam;

namespace {

// The web content processes started by this process.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    const std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (state == 'Z') continue;  // killed, not yet reaped
    // The web process is started through a sandbox helper: look one level further down too.
    if (comm.starts_with("WebKitWebProces")) {
      pid_t p = ppid;
      for (int depth = 0; depth < 4 && p > 1; ++depth) {
        if (p == getpid()) {
          out.push_back(std::stoi(name));
          break;
        }
        std::ifstream parent("/proc/" + std::to_string(p) + "/stat");
        std::string pl;
        std::getline(parent, pl);
        const auto pc = pl.rfind(')');
        if (pc == std::string::npos) break;
        std::istringstream pr(pl.substr(pc + 2));
        char ps;
        pr >> ps >> p;
      }
    }
  }
  return out;
}

// The peak resident memory (VmHWM) of each web content process of this program, read every
// 10 ms on a thread of its own while the object lives.
class PeakMemory {
 public:
  PeakMemory() : thread_([this] { run(); }) {}
  ~PeakMemory() {
    stop_ = true;
    thread_.join();
  }
  PeakMemory(const PeakMemory&) = delete;
  PeakMemory& operator=(const PeakMemory&) = delete;

  // The peaks above `bytes`, one per process, in the order of their pids.
  std::vector<std::uint64_t> above(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    std::vector<std::uint64_t> out;
    for (const auto& [pid, peak] : peaks_)
      if (peak > bytes) out.push_back(peak);
    return out;
  }

 private:
  void run() {
    std::vector<pid_t> pids;
    std::chrono::steady_clock::time_point listed{};
    while (!stop_) {
      if (std::chrono::steady_clock::now() - listed > std::chrono::milliseconds(100)) {
        pids = web_processes();
        listed = std::chrono::steady_clock::now();
      }
      for (const pid_t pid : pids) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
          if (!line.starts_with("VmHWM:")) continue;
          const std::uint64_t peak = std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
          const std::lock_guard lock(mutex_);
          peaks_[pid] = std::max(peaks_[pid], peak);
        }
      }
      Probe::sleep(std::chrono::milliseconds(10));
    }
  }

  std::mutex mutex_;
  std::map<pid_t, std::uint64_t> peaks_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it starts once the rest is there
};

std::string mebibytes(const std::vector<std::uint64_t>& bytes) {
  std::string out;
  for (const std::uint64_t b : bytes)
    out += (out.empty() ? "" : ", ") + std::to_string(b / native::kMebibyte) + " MiB";
  return out;
}

}  // namespace

KQ_SCENARIO(killed_web_process_reloads) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  probe.eval("window.marker = 'before';");
  const auto pids = web_processes();
  probe.check(!pids.empty(), "found the web content process");
  for (pid_t pid : pids) kill(pid, SIGKILL);
  probe.check(probe.wait_until([&] {
    const auto v = probe.eval("return [document.readyState, typeof window.marker];");
    return str(v) == R"(["complete","undefined"])";
  }),
              "the page is loaded again in a new process");
  probe.check(probe.wait_for_page(kTestPage), "at the same address");
  close_main_window(probe);
}

// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
KQ_SCENARIO(crash_loop_ends_on_the_programs_page, .x11_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // A content process that ends on every load: reloaded twice, then no more.
  for (int end = 1; end <= 3; ++end) {
    probe.eval("window.marker = 'loaded';");
    const auto pids = web_processes();
    probe.check(!pids.empty(), "found the web content process " + std::to_string(end));
    for (pid_t pid : pids) kill(pid, SIGKILL);
    if (end == 3) break;
    probe.check(probe.wait_until([&] {
      return str(probe.eval("return [document.readyState, typeof window.marker];")) ==
             R"(["complete","undefined"])";
    }),
                "reloaded after end " + std::to_string(end));
  }
  auto heading = [&] {
    return str(probe.eval("return document.querySelector('h1')?.textContent ?? '';"));
  };
  probe.check(probe.wait_until([&] { return heading() == "The page keeps stopping"; }),
              "the third end within a minute shows the program's page");
  Probe::sleep(std::chrono::milliseconds(2500));
  probe.check_eq(heading(), std::string("The page keeps stopping"),
                 "which does not reload by itself");
  probe.check(web_processes().size() == 1, "and no further process is started");

  // The user chooses Reload: a real key press on the focused button.
  const std::string window = run_command("xdotool search --sync --onlyvisible --pid " +
                                         std::to_string(getpid()) + " 2>/dev/null | head -n 1");
  probe.eval("document.getElementById('reload').focus();");
  run_command("xdotool windowfocus --sync " + window.substr(0, window.find('\n')) +
              " key --clearmodifiers Return");
  probe.check(probe.wait_until([&] { return heading() == "Local test page"; }) &&
                  probe.wait_for_page(kTestPage),
              "Reload loads the page again: " + heading());
  close_main_window(probe);
}

// Also on the other toolkit's build, where a key press in a view whose content process ended can
// differ. X11 only: input goes in through the X server (xdotool); a headless compositor has no
// seat.
KQ_SCENARIO(crash_loop_bounded_when_the_programs_page_dies, .other_gtk = true, .x11_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // Every content process is killed once it has run a moment, for 12 s: the page's, its reloads'
  // and the program's own page's. The loop is over within about 5 s (three ends, then the own
  // page's); an unbounded one started a process every 0.6 s, 20 in this time. (One killed within
  // its first milliseconds, before it has told WebKit its id, ends the program in WebKit:
  // "readPIDFromPeer: Unexpected short read".)
  std::set<pid_t> started, seen_before;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  while (std::chrono::steady_clock::now() < until) {
    std::set<pid_t> seen;
    for (pid_t pid : web_processes()) {
      started.insert(pid);
      seen.insert(pid);
      if (seen_before.contains(pid)) kill(pid, SIGKILL);
    }
    seen_before = std::move(seen);
    Probe::sleep(std::chrono::milliseconds(100));
  }
  probe.check(started.size() < 8,
              "content processes started in 12 s of kills: " + std::to_string(started.size()));
  Probe::sleep(std::chrono::milliseconds(1500));
  probe.check(web_processes().empty(), "nothing is started by itself when the kills stop");

  // The person reloads: a real key press in the view.
  xdotool("windowfocus --sync " + program_window() + " key --clearmodifiers Return");
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return document.querySelector('h1')?.textContent ?? '';")) ==
           "Local test page";
  }) && probe.wait_for_page(kTestPage),
              "a key press loads the page again");
  close_main_window(probe);
}

// X11 only: input goes in through the X server (xdotool); a headless compositor has no seat.
KQ_SCENARIO(page_past_its_memory_limit_is_ended, .x11_only = true) {
  probe.check(probe.wait_for_page(kTestPage), "the test page loads");
  // A limit the test page passes within half a second; the page stops at 2 GiB by itself.
  constexpr std::uint64_t kLimit = 512 * native::kMebibyte;
  probe.on_main([&] { seam::limit_page_memory(probe.host().platform(), kLimit); });
  PeakMemory peaks;
  std::string seen;  // the heading the latest look found
  auto heading = [&] {
    return seen = str(probe.eval("return document.querySelector('h1')?.textContent ?? '';"));
  };
  const std::string stopped = "The page used too much memory";

  // A page that holds 1 GiB more every second without letting its thread go.
  probe.eval("location.href = 'allocate.html'; return 0;");
  const auto opened = std::chrono::steady_clock::now();
  const bool ended = probe.wait_until([&] { return heading() == stopped; });
  probe.check(ended, "the program ends the page's process and says why: " + seen);
  std::printf("ended and explained %lld ms after the page was opened\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - opened)
                                         .count()));
  // Between two looks the page adds at most half a second's growth (and the look before the
  // end is a close one, 100 ms, unless the page passed half the limit and the limit in one).
  // The peak read last may be up to 10 ms of growth short of the one the watch saw.
  constexpr std::uint64_t kNear = kLimit - 32 * native::kMebibyte;
  const auto first = peaks.above(kNear);
  probe.check(first.size() == 1 && first[0] < kLimit + 640 * native::kMebibyte,
              "one process reached the limit and was ended soon after: " + mebibytes(first));
  probe.check_eq(str(probe.eval("return document.getElementById('reload')?.textContent;")),
                 std::string("Reload"), "the page offers a reload");

  // The user chooses Reload (a real key press): the page grows again and ends the same way.
  probe.eval("window.marker = 'first'; document.getElementById('reload').focus();");
  const std::string window = program_window();
  run_command("xdotool windowfocus --sync " + window + " key --clearmodifiers Return");
  probe.check(probe.wait_until([&] {
    return str(probe.eval("return [document.querySelector('h1')?.textContent, typeof marker];")) ==
           "[\"" + stopped + "\",\"undefined\"]";
  }),
              "after Reload the page is ended again, and says why");
  const auto both = peaks.above(kNear);
  probe.check(both.size() == 2 && both[1] < kLimit + 640 * native::kMebibyte,
              "a second process reached the limit and was ended: " + mebibytes(both));

  // Nothing loads the page again by itself; and the two ends count towards the crash loop, so a
  // third end of any kind within the minute gives way to the crash loop's page. (An end over the
  // program's own page starts nothing: the third end is that of a page.)
  Probe::sleep(native::PageMemoryWatch::kEndSpan);
  probe.check_eq(heading(), stopped, "the page stays stopped");
  probe.eval("location.href = '" + std::string(kTestPage) + "'; return 0;");
  probe.check(probe.wait_for_page(kTestPage), "another page loads");
  for (const pid_t pid : web_processes()) kill(pid, SIGKILL);
  const bool loop = probe.wait_until([&] { return heading() == "The page keeps stopping"; });
  probe.check(loop, "a third end within the minute is the crash loop's: " + seen);
  close_main_window(probe);
}

}  // namespace kq::probe
