// Access-control data: the permission catalogue, the program's capability and the resolved
// allowed and denied tables derived from them.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/url_pattern.hpp"

namespace kq::config {

// The context a grant is valid for, or the context a call comes from.
struct CallerContext {
  struct Local {};
  struct Remote {
    std::string url;                            // a pattern's source text, or a caller's URL
    std::shared_ptr<const UrlPattern> pattern;  // compiled, for grants only
  };
  std::variant<Local, Remote> kind;

  static CallerContext local() { return {Local{}}; }
  static CallerContext remote(std::string url) { return {Remote{std::move(url), nullptr}}; }
  // A grant context for callers whose URL matches `pattern`; none when the pattern does not
  // compile.
  static std::optional<CallerContext> remote_pattern(std::string_view pattern);
  bool is_local() const { return std::holds_alternative<Local>(kind); }
};

// Whether a grant valid for `grant` covers a call from `caller`: local covers local, a remote
// pattern covers a remote caller whose URL it matches, and nothing else.
bool context_covers(const CallerContext& grant, const CallerContext& caller);

// Shell-style wildcard match of a window or web view label (case-sensitive; no special slash or
// leading dot). A label containing a NUL byte matches only a pattern without wildcards that
// equals it.
bool label_matches(std::string_view pattern, std::string_view label);

// An immutable list of label wildcard patterns, prepared once and shared by its copies, so that
// copying a grant on every call costs no allocation.
class LabelPatterns {
 public:
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;
  using value_type = std::string;

  LabelPatterns() = default;
  LabelPatterns(std::vector<std::string> patterns);  // NOLINT: implicit, like the list it holds
  LabelPatterns(std::initializer_list<std::string> patterns)
      : LabelPatterns(std::vector<std::string>(patterns)) {}

  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  std::size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const std::string& operator[](std::size_t i) const { return list()[i]; }
  const std::vector<std::string>& list() const;

  // Whether any pattern matches the label.
  bool any_matches(std::string_view label) const;

  friend bool operator==(const LabelPatterns& a, const LabelPatterns& b) {
    return a.list() == b.list();
  }
  friend bool operator==(const LabelPatterns& a, const std::vector<std::string>& b) {
    return a.list() == b;
  }

 private:
  struct Data {
    std::vector<std::string> patterns;
    std::vector<bool> literal;  // without wildcards: matches only the identical label
  };
  std::shared_ptr<const Data> data_;  // null when empty
};

struct CommandGrant {
  CallerContext context;
  LabelPatterns windows;
  LabelPatterns webviews;
  std::optional<std::uint64_t> scope_id;
};

// --- The permission catalogue -------------------------------------------------------------------

// Maps keyed by text order their keys byte by byte and accept string_view look-ups.
template <typename T>
using TextMap = std::map<std::string, T, std::less<>>;

struct AclPermission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allow;  // bare command names within the family
  std::vector<std::string> commands_deny;
  std::optional<std::vector<boost::json::value>> scope_allow;
  std::optional<std::vector<boost::json::value>> scope_deny;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;  // positive when present
};

struct AclPermissionSet {
  std::string identifier;
  std::string description;
  // Identifiers local to the family, or family-qualified ("core:app:default").
  std::vector<std::string> permissions;
};

struct AclFamily {
  std::optional<AclPermissionSet> default_set;
  TextMap<AclPermission> permissions;
  TextMap<AclPermissionSet> permission_sets;
  std::optional<boost::json::value> global_scope_schema;
};

// Keyed by family key: "core", "core:<family>", "log".
struct AclCatalogue {
  TextMap<AclFamily> families;
};

// A grant of permissions to windows and web views whose labels match the given patterns, for
// local pages or for remote pages whose URL matches one of `remote_urls`.
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> remote_urls;  // URL patterns; none means local pages only
  std::vector<std::string> permissions;  // family-qualified permission or set references
};

// --- The resolved tables ------------------------------------------------------------------------

struct ResolvedScope {
  std::vector<boost::json::value> allow;
  std::vector<boost::json::value> deny;
};

// Full command name ("plugin:window|inner_size") to the grants naming it.
using GrantTable = TextMap<std::vector<CommandGrant>>;

struct AccessTables {
  bool own_rules = false;  // whether the application defines rules for its own commands
  GrantTable allowed;
  GrantTable denied;
  std::map<std::uint64_t, ResolvedScope> command_scopes;
  TextMap<ResolvedScope> global_scopes;
};

// The catalogue of every command family's permissions and default set.
AclCatalogue make_catalogue();

// The program's single capability: the core default set, for local pages in the window "main".
Capability make_capability();

// Expands the capabilities' permission references (sets recursively) into the allowed and denied
// tables. Throws std::logic_error when a reference names nothing in the catalogue or a pattern
// does not compile: both are defects of the constant data.
AccessTables resolve_tables(const AclCatalogue& catalogue,
                            const std::vector<Capability>& capabilities);
// The tables of the program's capability.
AccessTables resolve_tables(const AclCatalogue& catalogue);

}  // namespace kq::config
