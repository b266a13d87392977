// The watch on the memory of the program's web content processes (PageMemoryWatch): it finds
// them under this process in /proc, reads what each holds and ends one past the limit, which
// WebKit then reports to its web views as a process that ended.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

#include "native/page_memory.hpp"

namespace kq::native::gtk {

class GtkMemoryWatch {
 public:
  // The limit fits this machine's memory (page_memory_limit).
  GtkMemoryWatch();
  ~GtkMemoryWatch();
  GtkMemoryWatch(const GtkMemoryWatch&) = delete;
  GtkMemoryWatch& operator=(const GtkMemoryWatch&) = delete;

  // Starts looking, on the main loop; again: nothing.
  void start();
  // A limit other than the machine's (the window tests' smaller one).
  void set_limit(std::uint64_t bytes) { policy_.set_limit(bytes); }
  // Whether a web content process that ended now was ended by the watch.
  bool ended_by_watch() const;

 private:
  void look();

  PageMemoryWatch policy_;
  guint source_ = 0;
};

// The web content processes under this process (started directly or through the sandbox's
// helper), with what each holds.
std::vector<ProcessMemory> web_content_processes();

}  // namespace kq::native::gtk
