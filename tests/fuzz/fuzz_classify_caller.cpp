// Arbitrary bytes as caller URLs, base URLs, command names, labels and URL patterns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/authority.hpp"
#include "config/capabilities.hpp"
#include "config/configuration.hpp"
#include "config/url_pattern.hpp"

namespace {

// Built on the first call and shared by later inputs; handed out const so that no run alters it
// for the next.
const kq::bridge::CommandAuthority& authority() {
  static const kq::bridge::CommandAuthority instance;
  return instance;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The input whole, and split at its first NUL into two independent pieces.
  const std::size_t split = input.find('\0');
  // `a\0b` gives `a` and `b`. With no NUL `split` is npos, so `first` is the whole input and
  // `second` is empty.
  const std::string_view first = input.substr(0, split);
  const std::string_view second =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  const auto caller = kq::bridge::classify_caller(input, kq::config::kLocalContentUrl);
  if (const auto* remote = std::get_if<kq::config::CallerContext::Remote>(&caller.kind)) {
    check(remote->url == input);
  }
  // The two classifiers have to agree on local or not, first against the local content URL, then
  // with the base taken from the input too.
  check(caller.is_local() ==
        kq::bridge::classify_caller_by_parsing(input, kq::config::kLocalContentUrl).is_local());
  check(kq::bridge::classify_caller(second, first).is_local() ==
        kq::bridge::classify_caller_by_parsing(second, first).is_local());

  const auto grants = authority().resolve_grants(input, "main", "main", caller);
  // No grants is an acceptable answer for any caller; an empty list is not, and grants for a
  // caller that isn't local stop the run.
  check(!grants || (!grants->empty() && caller.is_local()));
  (void)authority().resolve_grants("plugin:window|inner_size", first, second, caller);
  (void)kq::config::label_matches(first, second);

  if (const auto pattern = kq::config::UrlPattern::compile(first)) {
    (void)pattern->matches(second);
    (void)pattern->matches(first);
  }
  return 0;
}
