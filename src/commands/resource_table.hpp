// Resource tables: host objects handed to pages (images, menus, menu items) under random ids.
// There is one table per web view, per window and for the application.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kq::commands {

class Resource {
 public:
  virtual ~Resource() = default;
  // The kind's name, for diagnostics ("Image", "Menu", "MenuItem"...).
  virtual std::string_view kind() const = 0;
};

// "The resource id <rid> is invalid."
std::string invalid_resource_message(std::uint32_t rid);

class ResourceTable {
 public:
  // Stores the resource under a random id that no held resource uses; returns the id.
  std::uint32_t add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(std::uint32_t rid) const;
  // The resource when it is of kind T.
  template <class T>
  std::shared_ptr<T> get_as(std::uint32_t rid) const {
    return std::dynamic_pointer_cast<T>(get(rid));
  }
  // Removes the resource; false when the id is not held.
  bool close(std::uint32_t rid);
  // Releases every resource (outside the lock, so destructors may use other tables).
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

}  // namespace kq::commands
