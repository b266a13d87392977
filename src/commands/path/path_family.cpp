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

std::string process_current_dir() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  if (ec) throw std::runtime_error(ec.message());
  return dir.string();
}

using bridge::command;
using bridge::optional;
using bridge::required;

// A rule applied to a command's one "path" argument.
template <class F>
auto on_path(std::string_view name, F rule) {
  return command(name, required<std::string>("path"))
      .answers([rule](HostCall&, const std::string& p) { return rule(p); });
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
  using Paths = std::vector<std::string>;
  return bridge::CommandTable<HostCall>(
      {
          command("resolve_directory", required<path::BaseDirectory>("directory"),
                  optional<std::string>("path"))
              .answers([this](HostCall& call, path::BaseDirectory dir,
                              const std::optional<std::string>& sub) {
                return json::string(path::resolve_directory(
                    os_, dir, sub, env_, call.host().context().config.identifier));
              }),
          command("resolve", required<Paths>("paths"))
              .answers([this](HostCall&, const Paths& paths) {
                std::string cwd;
                try {
                  cwd = current_dir_();
                } catch (const std::runtime_error& e) {
                  throw Failure(std::string("failed to read current dir: ") + e.what());
                }
                return json::string(path::resolve(cwd, paths));
              }),
          on_path("normalize",
                  [](const std::string& p) { return json::string(path::normalize(p)); }),
          command("join", required<Paths>("paths")).answers([](HostCall&, const Paths& paths) {
            return json::string(path::join(paths));
          }),
          on_path("dirname", [](const std::string& p) { return json::string(path::dirname(p)); }),
          on_path("extname", [](const std::string& p) { return json::string(path::extname(p)); }),
          command("basename", required<std::string>("path"), optional<std::string>("ext"))
              .answers([](HostCall&, const std::string& p, const std::optional<std::string>& ext) {
                std::optional<std::string_view> ext_view;
                if (ext) ext_view = *ext;
                return json::string(path::basename(p, ext_view));
              }),
          on_path("is_absolute", [](const std::string& p) { return path::is_absolute(p); }),
      },
      Thread::Any);
}

}  // namespace kq::commands
