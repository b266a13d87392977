// The product with the benchmark page as its main window's URL. With no argument it reports when
// the page has loaded and exits; with "roundtrips" it then runs the message transport on a page
// whose policy blocks the fetch transport, the bridge workload through the page bridge and a few
// representative commands, prints the figures and exits; with "typing" it times keys typed into
// a text field of the page; with "editor URL" it shows the page at URL until it is ended.
#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "app/application.hpp"
#include "bench_report.hpp"
#include "bridge/arguments.hpp"
#include "bridge_workload.hpp"

namespace {

// Commands that only the benchmark build grants: bytes echoed back, JSON results of a size, a
// sink that takes any payload and the host's CPU time so far (on the main thread, where the
// bridge's calls are answered).
class BenchFamily final : public kq::bridge::CommandFamily {
 public:
  std::string_view name() const override { return "bench"; }
  bool has_command(std::string_view c) const override {
    return c == "echo" || c == "json" || c == "sink" || c == "cpu";
  }
  kq::bridge::Thread thread(std::string_view c) const override {
    return c == "cpu" ? kq::bridge::Thread::Main : kq::bridge::Thread::Task;
  }
  void invoke(kq::bridge::Invocation call) override {
    using kq::bridge::InvokeResponse;
    if (call.command == "sink") return call.resolver.resolve(InvokeResponse::ok_json("null"));
    if (call.command == "cpu")
      return call.resolver.resolve(InvokeResponse::ok_json(kq::bench::host_cpu_json()));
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
  auto view = app.host().webview("main");
  view->call_async_function(body, [next](kq::native::Webview::ScriptResult r) {
    std::printf("%s\n", r.error ? ("error=" + *r.error).c_str()
                                : boost::json::parse(r.json).as_string().c_str());
    std::fflush(stdout);
    next();
  });
}

}  // namespace

// The host's peak resident memory so far, in MiB.
double peak_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

int main(int argc, char** argv) {
  const bool roundtrips = argc > 1 && std::strcmp(argv[1], "roundtrips") == 0;
  // "typing": the typing workload, while the harness types.
  const bool typing = argc > 1 && std::strcmp(argv[1], "typing") == 0;
  // "editor URL": the page at URL (of the origin), which measures itself, until it is ended.
  const std::string editor = argc > 2 && std::strcmp(argv[1], "editor") == 0 ? argv[2] : "";
  // "profile sequential|message": one kind of call in a loop, for a profiler: app|version through
  // the fetch transport on the benchmark page, or through the message transport on the page
  // whose policy blocks the fetch transport.
  const std::string profiled = argc > 2 && std::strcmp(argv[1], "profile") == 0 ? argv[2] : "";
  // "hostile <attack>": one attack of kHostileWorkload, then the longest trivial call meanwhile
  // and the host's peak memory.
  const std::string attack = argc > 2 && std::strcmp(argv[1], "hostile") == 0 ? argv[2] : "";
  kq::app::StartupOptions options;
  options.make_context = [editor] {
    kq::config::PackagedContext context = kq::config::make_packaged_context();
    // The editor page at the raw program's and the plain window's size (1200 x 820), not the
    // configured 800 x 600: a key repaints more of a larger editor, and the rows compare programs.
    if (!editor.empty())
      for (kq::config::WindowConfig& window : context.config.app.windows) {
        window.width = 1200;
        window.height = 820;
      }
    for (const char* command :
         {"plugin:bench|echo", "plugin:bench|json", "plugin:bench|sink", "plugin:bench|cpu"}) {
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
  options.on_page_load = [roundtrips, typing, attack, editor, profiled, stage](
                             kq::app::Application& app, const std::string&, const std::string&) {
    if ((*stage)++ == 0) kq::bench::report_loaded();
    if (!editor.empty()) {
      if (*stage == 1) app.host().webview("main")->load_url(editor);
      return;
    }
    if (!profiled.empty()) {
      auto view = app.host().webview("main");
      if (*stage == 1 && profiled == "message")
        return view->load_url("orvane://localhost/csp.html");
      if (*stage > 2 || (*stage == 2 && profiled != "message")) return;
      return run_script(app,
                        std::string("const profiled = () => "
                                    "window.__ORVANE_INTERNALS__.invoke('plugin:app|version');") +
                            kq::bench::kProfileWorkload,
                        [&app] { app.host().platform().exit(0); });
    }
    if (typing) {
      if (*stage == 1)
        run_script(app, kq::bench::kTypingWorkload, [&app] { app.host().platform().exit(0); });
      return;
    }
    if (!attack.empty()) {
      // Meanwhile a thread asks the main thread for nothing every 2 ms: the longest wait is how
      // long the host's main thread was held.
      auto watching = std::make_shared<std::atomic<bool>>(true);
      auto longest = std::make_shared<std::atomic<double>>(0);
      auto watcher = std::make_shared<std::thread>([&app, watching, longest] {
        while (*watching) {
          const auto t0 = std::chrono::steady_clock::now();
          auto done = std::make_shared<std::promise<void>>();
          auto ran = done->get_future();
          app.host().platform().post([done] { done->set_value(); });
          ran.wait();
          const std::chrono::duration<double, std::milli> waited =
              std::chrono::steady_clock::now() - t0;
          if (waited.count() > *longest) *longest = waited.count();
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      });
      const std::string script = "const attack = '" + attack + "', key = '" +
                                 app.invoke_key().text() + "';" + kq::bench::kHostileWorkload;
      return run_script(app, script, [&app, watching, longest, watcher] {
        *watching = false;
        std::printf("longest_main_wait_ms=%.1f\npeak_mib=%.1f\n", longest->load(), peak_mib());
        std::fflush(stdout);
        // The watcher may be waiting for this thread: let it go before joining it.
        app.host().platform().post([watcher, &app] {
          std::thread([watcher] { watcher->join(); }).detach();
          app.host().platform().exit(0);
        });
      });
    }
    if (!roundtrips) return app.host().platform().exit(0);
    auto load = [&app](const char* url) { app.host().webview("main")->load_url(url); };
    // The message transport first, on a page whose policy blocks the fetch transport, as the raw
    // program measures its message handler early too; then the bridge workload and the commands
    // on the benchmark page again; last the message transport's large answers, on the first page.
    if (*stage == 1) {
      load("orvane://localhost/csp.html");
    } else if (*stage == 2) {
      run_script(app,
                 "const key = '" + app.invoke_key().text() + "';" + kq::bench::kMessageWorkload,
                 [load] { load("orvane://localhost/index.html"); });
    } else if (*stage == 3) {
      const std::string bare =
          "const key = '" + app.invoke_key().text() + "';" + kq::bench::kProductBareFetch;
      run_script(app, bare + kq::bench::kProductBridge + kq::bench::kTimer + kq::bench::kWorkload,
                 [&app, load, bare] {
                   run_script(app, bare + kq::bench::kTimer + kq::bench::kCommandWorkload,
                              [load] { load("orvane://localhost/csp.html"); });
                 });
    } else {
      run_script(app, kq::bench::kLargeMessageWorkload, [&app] { app.host().platform().exit(0); });
    }
  };
  return kq::app::run_application(std::move(options));
}
