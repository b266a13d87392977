#include "commands/path/path_family.hpp"

#include <boost/json/string.hpp>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "bridge/arguments.hpp"
#include "commands/path/path_rules.hpp"

namespace kq::commands {

namespace {

namespace json = boost::json;
using bridge::Thread;
using Row = bridge::CommandTable<HostCall>::Row;

std::string process_current_dir() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  if (ec) throw std::runtime_error(ec.message());
  return dir.string();
}

// A command answered with a rule applied to its one "path" argument.
template <class F>
Row on_path(std::string_view name, F rule) {
  return {name,
          [rule](HostCall& call) -> json::value {
            return rule(call.args().required<std::string>("path"));
          },
          Thread::Any};
}

}  // namespace

PathFamily::PathFamily(Host& host)
    : PathFamily(host, kThisOs, path::process_environment(), process_current_dir) {}

PathFamily::PathFamily(Host& host, Os os, path::DirEnvironment env, CurrentDir current_dir)
    : HostFamily(host),
      os_(os),
      env_(std::move(env)),
      current_dir_(std::move(current_dir)),
      table_(make_table()) {}

bridge::CommandTable<HostCall> PathFamily::make_table() {
  return {
      {"resolve_directory",
       [this](HostCall& call) -> json::value {
         const auto dir = call.args().required<path::BaseDirectory>("directory");
         const auto sub = call.args().optional<std::string>("path");
         return json::string(
             path::resolve_directory(os_, dir, sub, env_, call.host().context().config.identifier));
       },
       Thread::Any},
      {"resolve",
       [this](HostCall& call) -> json::value {
         const auto paths = call.args().required<std::vector<std::string>>("paths");
         std::string cwd;
         try {
           cwd = current_dir_();
         } catch (const std::runtime_error& e) {
           throw Failure(std::string("failed to read current dir: ") + e.what());
         }
         return json::string(path::resolve(cwd, paths));
       },
       Thread::Any},
      on_path("normalize", [](const std::string& p) { return json::string(path::normalize(p)); }),
      {"join",
       [](HostCall& call) -> json::value {
         return json::string(path::join(call.args().required<std::vector<std::string>>("paths")));
       },
       Thread::Any},
      on_path("dirname", [](const std::string& p) { return json::string(path::dirname(p)); }),
      on_path("extname", [](const std::string& p) { return json::string(path::extname(p)); }),
      {"basename",
       [](HostCall& call) -> json::value {
         const auto p = call.args().required<std::string>("path");
         const auto ext = call.args().optional<std::string>("ext");
         std::optional<std::string_view> ext_view;
         if (ext) ext_view = *ext;
         return json::string(path::basename(p, ext_view));
       },
       Thread::Any},
      on_path("is_absolute", [](const std::string& p) { return path::is_absolute(p); }),
  };
}

}  // namespace kq::commands
