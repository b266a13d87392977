// The product with the benchmark page as its main window's URL: reports when the page has loaded
// and exits.
#include "app/application.hpp"
#include "bench_report.hpp"

int main() {
  kq::app::StartupOptions options;
  options.on_page_load = [](kq::app::Application& app, const std::string&, const std::string&) {
    kq::bench::report_loaded();
    app.platform().exit(0);
  };
  return kq::app::run_application(std::move(options));
}
