#include "commands/path/path_family.hpp"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "bridge/arguments.hpp"
#include "commands/path/path_rules.hpp"

namespace kq::commands {

namespace {

constexpr std::array<std::string_view, 8> kCommands = {
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute"};

std::string process_current_dir() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  if (ec) throw std::runtime_error(ec.message());
  return dir.string();
}

}  // namespace

PathFamily::PathFamily(Host& host)
    : PathFamily(host, native::kThisOs, path::process_environment(), process_current_dir) {}

PathFamily::PathFamily(Host& host, native::Os os, path::DirEnvironment env, CurrentDir current_dir)
    : host_(host), os_(os), env_(std::move(env)), current_dir_(std::move(current_dir)) {}

bool PathFamily::has_command(std::string_view command) const {
  for (auto c : kCommands) {
    if (c == command) return true;
  }
  return false;
}

void PathFamily::invoke(bridge::Invocation call) {
  const bridge::Args args(call);
  const std::string_view cmd = call.command;
  try {
    if (cmd == "resolve_directory") {
      const auto dir = args.required<path::BaseDirectory>("directory");
      const auto sub = args.optional<std::string>("path");
      call.resolver.resolve(bridge::InvokeResponse::ok_value(boost::json::string(
          path::resolve_directory(os_, dir, sub, env_, host_.context().config.identifier))));
    } else if (cmd == "resolve") {
      const auto paths = args.required<std::vector<std::string>>("paths");
      std::string cwd;
      try {
        cwd = current_dir_();
      } catch (const std::runtime_error& e) {
        throw path::PathError(std::string("failed to read current dir: ") + e.what());
      }
      call.resolver.resolve(
          bridge::InvokeResponse::ok_value(boost::json::string(path::resolve(cwd, paths))));
    } else if (cmd == "normalize") {
      const auto p = args.required<std::string>("path");
      call.resolver.resolve(
          bridge::InvokeResponse::ok_value(boost::json::string(path::normalize(p))));
    } else if (cmd == "join") {
      const auto paths = args.required<std::vector<std::string>>("paths");
      call.resolver.resolve(
          bridge::InvokeResponse::ok_value(boost::json::string(path::join(paths))));
    } else if (cmd == "dirname") {
      const auto p = args.required<std::string>("path");
      call.resolver.resolve(
          bridge::InvokeResponse::ok_value(boost::json::string(path::dirname(p))));
    } else if (cmd == "extname") {
      const auto p = args.required<std::string>("path");
      call.resolver.resolve(
          bridge::InvokeResponse::ok_value(boost::json::string(path::extname(p))));
    } else if (cmd == "basename") {
      const auto p = args.required<std::string>("path");
      const auto ext = args.optional<std::string>("ext");
      std::optional<std::string_view> ext_view;
      if (ext) ext_view = *ext;
      call.resolver.resolve(
          bridge::InvokeResponse::ok_value(boost::json::string(path::basename(p, ext_view))));
    } else if (cmd == "is_absolute") {
      const auto p = args.required<std::string>("path");
      call.resolver.resolve(bridge::InvokeResponse::ok_value(path::is_absolute(p)));
    } else {
      call.resolver.reject("Command " + std::string(cmd) + " not found");
    }
  } catch (const bridge::ArgError& e) {
    call.resolver.reject(e.what());
  } catch (const path::PathError& e) {
    call.resolver.reject(e.what());
  }
}

}  // namespace kq::commands
