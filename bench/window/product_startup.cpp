// The product with the benchmark page as its main window's URL. With no argument it reports when
// the page has loaded and exits; with "roundtrips" it then runs the message transport on a page
// whose policy blocks the fetch transport, the bridge workload through the page bridge and a few
// representative commands, prints the figures and exits.
#include <boost/json.hpp>

#include <cstring>

#include "app/application.hpp"
#include "bench_report.hpp"
#include "bridge/arguments.hpp"
#include "bridge_workload.hpp"

namespace {

// Commands that only the benchmark build grants: bytes echoed back and JSON results of a size.
class BenchFamily final : public kq::bridge::CommandFamily {
 public:
  std::string_view name() const override { return "bench"; }
  bool has_command(std::string_view c) const override { return c == "echo" || c == "json"; }
  void invoke(kq::bridge::Invocation call) override {
    using kq::bridge::InvokeResponse;
    if (call.command == "echo") {
      if (auto* bytes = std::get_if<kq::bridge::Bytes>(&call.request.body))
        return call.resolver.resolve(InvokeResponse::ok_bytes(std::move(*bytes)));
      return call.resolver.resolve(
          InvokeResponse::ok_value(std::get<boost::json::value>(call.request.body)));
    }
    try {
      kq::bridge::Args args(call);
      call.resolver.resolve(
          InvokeResponse::ok_json(kq::bench::json_of_size(args.required<std::uint64_t>("size"))));
    } catch (const kq::bridge::ArgError& e) {
      call.resolver.reject(e.what());
    }
  }
};

void run_script(kq::app::Application& app, const std::string& body, std::function<void()> next) {
  auto view = std::dynamic_pointer_cast<kq::app::WebviewHandle>(app.find("main"))->native();
  view->call_async_function(body, [next](kq::native::Webview::ScriptResult r) {
    std::printf("%s\n", r.error ? ("error=" + *r.error).c_str()
                                : boost::json::parse(r.json).as_string().c_str());
    std::fflush(stdout);
    next();
  });
}

}  // namespace

int main(int argc, char** argv) {
  const bool roundtrips = argc > 1 && std::strcmp(argv[1], "roundtrips") == 0;
  kq::app::StartupOptions options;
  options.make_context = [] {
    kq::config::PackagedContext context = kq::config::make_packaged_context();
    for (const char* command : {"plugin:bench|echo", "plugin:bench|json"}) {
      kq::config::CommandGrant grant;
      grant.context = kq::config::CallerContext::local();
      grant.windows = {std::string("main")};
      context.tables.allowed[command] = {grant};
    }
    return context;
  };
  options.add_families = [](kq::app::Application&, kq::bridge::FamilyRegistry& families) {
    families.add(std::make_unique<BenchFamily>());
  };
  auto stage = std::make_shared<int>(0);
  options.on_page_load = [roundtrips, stage](kq::app::Application& app, const std::string&,
                                             const std::string&) {
    if ((*stage)++ == 0) kq::bench::report_loaded();
    if (!roundtrips) return app.platform().exit(0);
    auto load = [&app](const char* url) {
      std::dynamic_pointer_cast<kq::app::WebviewHandle>(app.find("main"))->native()->load_url(url);
    };
    // The message transport first, on a page whose policy blocks the fetch transport, as the raw
    // program measures its message handler early too; then the bridge workload and the commands
    // on the benchmark page again.
    if (*stage == 1) {
      load("orvane://localhost/csp.html");
    } else if (*stage == 2) {
      run_script(app, kq::bench::kMessageWorkload,
                 [load] { load("orvane://localhost/index.html"); });
    } else {
      run_script(app,
                 std::string(kq::bench::kProductBridge) + kq::bench::kTimer + kq::bench::kWorkload,
                 [&app] {
                   run_script(app, std::string(kq::bench::kTimer) + kq::bench::kCommandWorkload,
                              [&app] { app.platform().exit(0); });
                 });
    }
  };
  return kq::app::run_application(std::move(options));
}
