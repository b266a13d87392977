// The one failure type: a function that cannot do its job throws a Failure whose text is meant
// for whoever asked (a page, mostly), unchanged. Boundaries catch it: the transports answer with
// it, the command runner rejects the call with it, start-up ends with it.
#pragma once

#include <stdexcept>
#include <string>

namespace kq {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kq
