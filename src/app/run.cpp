#include "app/run.hpp"

#include "app/application.hpp"

namespace kq::app {

int run(int /*argc*/, char** /*argv*/) {
  return run_application({});
}

}  // namespace kq::app
