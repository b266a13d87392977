#include "native/gtk/gtk_memory_watch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace kq::native::gtk {

namespace {

// /proc/<pid>/comm: the executable's name, cut to 15 bytes.
constexpr std::string_view kWebProcessName = "WebKitWebProces\n";
// WebKit's sandbox helper, between this process and a sandboxed web process.
constexpr std::string_view kSandboxName = "bwrap\n";

// A small file of /proc, whole; "" when there is none (a process that has gone).
std::string read_small(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text(4096, '\0');
  const ssize_t n = read(fd, text.data(), text.size());
  close(fd);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

std::vector<int> pids_in(std::string_view text) {
  std::vector<int> pids;
  while (!text.empty()) {
    const auto end = text.find(' ');
    const int pid = std::atoi(std::string(text.substr(0, end)).c_str());
    if (pid > 0) pids.push_back(pid);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pids;
}

// The children of `pid` found by every process's parent, for a kernel that lists no children.
std::vector<int> children_by_parent(int pid) {
  std::vector<int> out;
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (proc == nullptr) return out;
  while (const char* name = g_dir_read_name(proc)) {
    if (!g_ascii_isdigit(name[0])) continue;
    // "<pid> (<comm>) <state> <ppid> ...": the name may hold spaces and parentheses.
    const std::string stat = read_small(std::string("/proc/") + name + "/stat");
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

// The children of `pid` that its main thread started, or with `every_thread` any of its threads.
// WebKit starts its processes from the main thread: only the main thread listed children here,
// and reading the one list is what keeps a look cheap (this process has about 50 threads).
std::vector<int> children_of(int pid, bool every_thread) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  if (!g_file_test((tasks + std::to_string(pid) + "/children").c_str(), G_FILE_TEST_EXISTS))
    return children_by_parent(pid);
  if (!every_thread) return pids_in(read_small(tasks + std::to_string(pid) + "/children"));
  std::vector<int> out;
  if (GDir* dir = g_dir_open(tasks.c_str(), 0, nullptr)) {
    while (const char* task = g_dir_read_name(dir)) {
      const auto some = pids_in(read_small(tasks + task + "/children"));
      out.insert(out.end(), some.begin(), some.end());
    }
    g_dir_close(dir);
  }
  return out;
}

// VmRSS and VmSwap of /proc/<pid>/status, in bytes; 0 for a process that has gone.
std::uint64_t memory_of(int pid) {
  const std::string status = read_small("/proc/" + std::to_string(pid) + "/status");
  std::uint64_t bytes = 0;
  for (const std::string_view field : {"\nVmRSS:", "\nVmSwap:"}) {
    const auto at = status.find(field);
    if (at != std::string::npos)
      bytes += std::strtoull(status.c_str() + at + field.size(), nullptr, 10) * 1024;
  }
  return bytes;
}

// The web processes among `pids`, and those under the sandbox's helpers among them.
void collect(const std::vector<int>& pids, int depth, std::vector<ProcessMemory>& out) {
  for (const int pid : pids) {
    const std::string comm = read_small("/proc/" + std::to_string(pid) + "/comm");
    if (comm == kWebProcessName)
      out.push_back({pid, memory_of(pid)});
    else if (comm == kSandboxName && depth > 0)
      collect(children_of(pid, false), depth - 1, out);
  }
}

std::uint64_t machine_memory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

}  // namespace

std::vector<ProcessMemory> web_content_processes() {
  const int self = static_cast<int>(getpid());
  // The sandbox's helper may run a second one inside its namespaces.
  constexpr int kSandboxDepth = 2;
  std::vector<ProcessMemory> out;
  collect(children_of(self, false), kSandboxDepth, out);
  // Should another thread ever start them, they are found all the same.
  if (out.empty()) collect(children_of(self, true), kSandboxDepth, out);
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
  source_ = g_timeout_add(static_cast<guint>(policy_.next_look().count()), again, this);
}

}  // namespace kq::native::gtk
