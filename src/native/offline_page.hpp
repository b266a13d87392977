// The page shown in place of the product's when it cannot be loaded: no connection, or the
// service cannot be reached. It is shown as the failed address's own content, so it is a page of
// that address with no more rights than the product's page, and needs none: its Retry button
// only loads the address again.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace kq::native {

enum class OfflineReason {
  NoConnection,  // the computer is offline, or the address's host cannot be resolved
  Unreachable,   // the service did not answer
};

// The page's HTML, light or dark as the system prefers, naming `address`.
std::string offline_page(OfflineReason reason, std::string_view address);

// How long to wait before the `attempt`-th automatic retry (from 0): 2 s, doubling, at most 60 s.
std::chrono::seconds retry_delay(unsigned attempt);

}  // namespace kq::native
