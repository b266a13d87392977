// The access check made on every invocation: classify the calling page, look the command up in
// the resolved tables, refuse or dispatch to the command family.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/command_family.hpp"
#include "bridge/invocation.hpp"
#include "config/capabilities.hpp"
#include "config/configuration.hpp"

namespace kq::bridge {

// Local when `url` is served by the local content scheme at "localhost", or when it has the
// scheme, host and port of `base_url` (which must be a hierarchical URL); Remote carrying `url`
// otherwise, including when `url` does not parse. Schemes compare without regard to case, hosts
// byte for byte.
// Plain local content URLs and URLs of any other scheme are decided without a full parse.
config::CallerContext classify_caller(std::string_view url, std::string_view base_url);

// The same decision, always made on the fully parsed URL: the reference the shortcuts of
// classify_caller must agree with.
config::CallerContext classify_caller_by_parsing(std::string_view url, std::string_view base_url);

// Where an authorized call goes: its family, the command within it and the grants that cover it.
struct Route {
  CommandFamily* family;
  std::string command;
  std::vector<config::CommandGrant> grants;
};
// A call that authorization refuses: the text it is answered with.
struct Refused {
  std::string text;
};
// A call authorized, with its route, or refused.
using Authorization = std::variant<Route, Refused>;

// A command name read as "plugin:<family>|<command>[|ignored...]"; `family_command` is false for a
// name without the "plugin:" prefix.
struct SplitName {
  bool family_command = false;
  std::string_view family;
  std::string_view command;
};
SplitName split_command(std::string_view name);

class CommandAuthority {
 public:
  // The program's catalogue and tables.
  explicit CommandAuthority(std::string base_url = std::string(config::kLocalContentUrl));
  CommandAuthority(config::AclCatalogue catalogue, config::AccessTables tables,
                   std::string base_url = std::string(config::kLocalContentUrl));

  CommandAuthority(const CommandAuthority&) = delete;
  CommandAuthority& operator=(const CommandAuthority&) = delete;

  // The grants that cover a call of `command` (the full name) from the given web view, in table
  // order; none when a deny rule matches or no allow rule covers the call.
  std::optional<std::vector<config::CommandGrant>> resolve_grants(
      std::string_view command, std::string_view window_label, std::string_view webview_label,
      const config::CallerContext& caller) const;

  config::CallerContext classify(std::string_view url) const {
    return classify_caller(url, base_url_);
  }

  // The decision for a call of `command` from the page at `url` in the given web view. It needs
  // nothing of the call's payload.
  Authorization authorize(std::string_view command, std::string_view url, const Caller& caller,
                          const FamilyRegistry& families) const;

  // Immutable after construction.
  const config::AclCatalogue& catalogue() const { return catalogue_; }
  const config::AccessTables& tables() const { return tables_; }

 private:
  mutable std::mutex mutex_;
  const config::AclCatalogue catalogue_;
  const config::AccessTables tables_;
  const std::string base_url_;
};

}  // namespace kq::bridge
