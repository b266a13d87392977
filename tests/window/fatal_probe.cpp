// Reaches the fatal start-up paths of the program: `karvelqorva_fatal_probe context` builds a
// context that fails on the context thread; `karvelqorva_fatal_probe setup` configures a window
// whose label is refused when the windows are built; `karvelqorva_fatal_probe plain` starts the
// program as it is (for an environment that makes start-up fail).
#include <cstring>
#include <stdexcept>

#include "app/application.hpp"

int main(int argc, char** argv) {
  using namespace kq;
  app::StartupOptions options;
  if (argc == 2 && std::strcmp(argv[1], "context") == 0) {
    options.make_context = []() -> config::PackagedContext {
      throw std::runtime_error("the capability data does not resolve");
    };
  } else if (argc == 2 && std::strcmp(argv[1], "setup") == 0) {
    options.make_context = [] {
      config::PackagedContext context = config::make_packaged_context();
      context.config.app.windows.front().label = "main window";
      return context;
    };
  } else if (argc != 2 || std::strcmp(argv[1], "plain") != 0) {
    return 2;
  }
  return app::run_application(std::move(options));
}
