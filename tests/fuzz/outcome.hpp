// What a fuzz target compares of a call that may fail: its value or its failure text, as one value.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "base/failure.hpp"

namespace kq::fuzz {

// The value `call` returns, or the text of the Failure it throws.
template <class Call>
auto outcome(Call call) -> std::variant<std::invoke_result_t<Call>, std::string> {
  try {
    return call();
  } catch (const Failure& failure) {
    return std::string(failure.what());
  }
}

// The text of the Failure that `call` throws; nothing when it returns.
template <class Call>
std::optional<std::string> failure_of(Call call) {
  try {
    call();
  } catch (const Failure& failure) {
    return std::string(failure.what());
  }
  return std::nullopt;
}

}  // namespace kq::fuzz
