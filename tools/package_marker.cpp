// Sets or reads the package-kind marker of a built program, for the packaging step:
//
//   karvelqorva_package_marker set <program> <kind-tail>   e.g. _VAR_DEB
//   karvelqorva_package_marker get <program>               prints the kind the program reports
//
// The whole marker must appear exactly once in the file (its leading text appears elsewhere
// too); anything else fails loudly, so a package never ships with a kind it cannot report.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "commands/app/app_family.hpp"

namespace {

constexpr std::size_t kTailSize = 8;

int fail(const std::string& message) {
  std::fprintf(stderr, "karvelqorva_package_marker: %s\n", message.c_str());
  return 1;
}

// Where the marker as built, or as set to any kind, starts; npos unless exactly once.
std::size_t find_marker(const std::string& data, std::string& error) {
  const std::string prefix(kq::commands::package_kind_marker_prefix());
  std::size_t found = std::string::npos;
  int count = 0;
  for (std::size_t at = data.find(prefix); at != std::string::npos;
       at = data.find(prefix, at + 1)) {
    if (data.size() - at < prefix.size() + kTailSize) continue;
    if (data.compare(at + prefix.size(), 5, "_VAR_") != 0) continue;
    found = at;
    ++count;
  }
  if (count != 1) {
    error = "the package-kind marker appears " + std::to_string(count) + " times, not once";
    return std::string::npos;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (!((mode == "set" && argc == 4) || (mode == "get" && argc == 3)))
    return fail("usage: set <program> <kind-tail> | get <program>");
  const std::string path = argv[2];
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  const std::size_t at = find_marker(data, error);
  if (at == std::string::npos) return fail(path + ": " + error);
  const std::size_t tail_at = at + kq::commands::package_kind_marker_prefix().size();

  if (mode == "get") {
    std::printf("%s\n", kq::commands::package_kind(
                            std::string_view(data).substr(at, tail_at - at + kTailSize))
                            .c_str());
    return 0;
  }
  const std::string_view tail = argv[3];
  if (tail.size() != kTailSize || !tail.starts_with("_VAR_"))
    return fail("the kind must be eight bytes starting with _VAR_");
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(tail_at));
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (!out) return fail("cannot write " + path);
  return 0;
}
