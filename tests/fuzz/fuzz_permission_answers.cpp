// Arbitrary text as the file of remembered answers to permission requests. Whatever it holds,
// reading gives answers that write back to text reading the same answers, for known kinds and
// origins that are not empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "native/permission_answers.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kq::native;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const PermissionAnswerMap answers = read_permission_answers(text);
  for (const auto& [key, allowed] : answers) {
    check(!key.first.empty());
    check(permission_kind_named(permission_name(key.second)) == key.second);
  }
  const std::string written = write_permission_answers(answers);
  check(read_permission_answers(written) == answers);
  return 0;
}
