#include "native/gtk/gtk_memory_watch.hpp"

#include <signal.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kq::native::gtk {

namespace {

// /proc/<pid>/comm: the executable's name, cut to 15 bytes.
constexpr std::string_view kWebProcessName = "WebKitWebProces";
// The sandbox's helper stands between this process and the web process: look this deep.
constexpr int kDepth = 3;

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Adds the pids listed in `path` to `pids`; false when there is no such file.
bool read_pids(const std::string& path, std::vector<int>& pids) {
  std::ifstream in(path);
  if (!in) return false;
  for (int pid = 0; in >> pid;) pids.push_back(pid);
  return true;
}

// The children of `pid` found by every process's parent, for a kernel that lists no children.
std::vector<int> children_by_parent(int pid) {
  std::vector<int> out;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (proc == nullptr) return out;
  while (const char* name = g_dir_read_name(proc)) {
    if (!g_ascii_isdigit(name[0])) continue;
    // "<pid> (<comm>) <state> <ppid> ...": the name may hold spaces and parentheses.
    const std::string stat = first_line(std::string("/proc/") + name + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    int parent = 0;
    if (rest >> state >> parent && parent == pid) out.push_back(std::atoi(name));
  }
  g_dir_close(proc);
  return out;
}

// The children of `pid`, whichever of its threads started them.
std::vector<int> children_of(int pid) {
  const std::string task_dir = "/proc/" + std::to_string(pid) + "/task/";
  std::vector<int> out;
  GDir* tasks = g_dir_open(task_dir.c_str(), 0, nullptr);
  if (tasks == nullptr) return out;
  bool listed = false;
  while (const char* task = g_dir_read_name(tasks))
    listed = read_pids(task_dir + task + "/children", out) || listed;
  g_dir_close(tasks);
  return listed ? out : children_by_parent(pid);
}

// VmRSS and VmSwap of /proc/<pid>/status, in bytes; 0 for a process that has gone.
std::uint64_t memory_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::uint64_t bytes = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("VmRSS:") && !line.starts_with("VmSwap:")) continue;
    std::istringstream fields(line.substr(line.find(':') + 1));
    std::uint64_t kibibytes = 0;
    fields >> kibibytes;
    bytes += kibibytes * 1024;
  }
  return bytes;
}

void collect(int pid, int depth, std::vector<ProcessMemory>& out) {
  for (const int child : children_of(pid)) {
    if (first_line("/proc/" + std::to_string(child) + "/comm") == kWebProcessName)
      out.push_back({child, memory_of(child)});
    else if (depth > 1)
      collect(child, depth - 1, out);
  }
}

std::uint64_t machine_memory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

}  // namespace

std::vector<ProcessMemory> web_content_processes() {
  std::vector<ProcessMemory> out;
  collect(static_cast<int>(getpid()), kDepth, out);
  return out;
}

GtkMemoryWatch::GtkMemoryWatch() : policy_(page_memory_limit(machine_memory())) {}

GtkMemoryWatch::~GtkMemoryWatch() {
  if (source_ != 0) g_source_remove(source_);
}

void GtkMemoryWatch::start() {
  if (source_ == 0) look();
}

bool GtkMemoryWatch::ended_by_watch() const {
  return policy_.ended_by_watch(PageMemoryWatch::Clock::now());
}

void GtkMemoryWatch::look() {
  const std::vector<ProcessMemory> processes = web_content_processes();
  for (const int pid : policy_.look(processes, PageMemoryWatch::Clock::now())) {
    // The page gets no chance to run on: SIGKILL, as the kernel's killer would, but first.
    kill(pid, SIGKILL);
    std::uint64_t held = 0;
    for (const ProcessMemory& p : processes)
      if (p.pid == pid) held = p.bytes;
    std::fprintf(stderr,
                 "KarvelQorva: ended a page's content process (%d) holding %llu MiB, past the "
                 "limit of %llu MiB\n",
                 pid, static_cast<unsigned long long>(held / kMebibyte),
                 static_cast<unsigned long long>(policy_.limit() / kMebibyte));
  }
  const GSourceFunc again = +[](gpointer self) -> gboolean {
    static_cast<GtkMemoryWatch*>(self)->look();  // which schedules the next look
    return G_SOURCE_REMOVE;
  };
  // A quiet look shares its wake-up with the loop's other once-a-second timers.
  const std::chrono::milliseconds next = policy_.next_look();
  source_ =
      next % std::chrono::seconds(1) == next.zero()
          ? g_timeout_add_seconds(static_cast<guint>(next / std::chrono::seconds(1)), again, this)
          : g_timeout_add(static_cast<guint>(next.count()), again, this);
}

}  // namespace kq::native::gtk
