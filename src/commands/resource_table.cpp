/*
 * Keeps shared ownership of objects in a map under random ids, with one mutex guarding each
 * access. Removal takes an entry out under the lock but lets go of the object after it.
 */
#include "commands/resource_table.hpp"

#include <vector>

#include "config/entropy.hpp"

namespace kq::commands {

std::string invalid_resource_message(std::uint32_t rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  for (;;) {
    // Drawn before locking. If the id is taken, `emplace` changes nothing and the loop draws
    // again; `resource` is copied, not moved, so it is still there for the retry.
    const std::uint32_t rid = config::random_u32();
    std::lock_guard lock(mutex_);
    if (items_.emplace(rid, resource).second) return rid;
  }
}

std::shared_ptr<Resource> ResourceTable::get(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(rid);
  // The caller gets its own reference, so the object survives a `close` made meanwhile by another
  // thread.
  return it == items_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) {
  // Declared before the lock so that it is destroyed after it: a destructor that calls back into
  // this table would otherwise deadlock on the mutex.
  std::shared_ptr<Resource> released;
  std::lock_guard lock(mutex_);
  auto it = items_.find(rid);
  if (it == items_.end()) return false;
  released = std::move(it->second);
  items_.erase(it);
  return true;
}

void ResourceTable::clear() {
  std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> released;
  {
    std::lock_guard lock(mutex_);
    released.swap(items_);
  }
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace kq::commands
