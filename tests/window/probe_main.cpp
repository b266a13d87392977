// The probe program: `karvelqorva_window_probe <scenario>` runs the application with the test
// build settings and the named scenario, then exits with the scenario's outcome.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "probe.hpp"
#include "probe_family.hpp"

namespace kq::probe {

std::map<std::string, Scenario>& scenarios() {
  static std::map<std::string, Scenario> all;
  return all;
}

boost::json::value Probe::eval(const std::string& body, const std::string& webview) {
  auto promise = std::make_shared<std::promise<native::Webview::ScriptResult>>();
  auto result = promise->get_future();
  app_.host().platform().post([this, body, webview, promise] {
    auto view = app_.host().webview(webview);
    if (!view) {
      promise->set_value({"webview not found", {}});
      return;
    }
    view->call_async_function(
        body, [promise](native::Webview::ScriptResult r) { promise->set_value(std::move(r)); });
  });
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    return {{"error", "timed out"}};
  auto r = result.get();
  if (r.error) return {{"error", *r.error}};
  boost::system::error_code ec;
  auto value = boost::json::parse(r.json, ec);
  return ec ? boost::json::value(r.json) : value;
}

bool Probe::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    sleep(std::chrono::milliseconds(50));
  }
  return condition();
}

bool Probe::wait_for_page(const std::string& prefix, const std::string& webview) {
  return wait_until([&] {
    const auto v = eval("return [location.href, document.readyState];", webview);
    if (!v.is_array() || v.as_array().size() != 2) return false;
    const auto& href = v.as_array()[0];
    return href.is_string() && std::string_view(href.as_string()).starts_with(prefix) &&
           v.as_array()[1] == "complete";
  });
}

void Probe::sleep(std::chrono::milliseconds ms) {
  std::this_thread::sleep_for(ms);
}

std::string str(const boost::json::value& v) {
  return v.is_string() ? std::string(v.as_string()) : boost::json::serialize(v);
}

void check_json(Probe& probe, const boost::json::value& actual, std::string_view expected,
                const std::string& what) {
  const bool ok = actual == boost::json::parse(expected);
  probe.check(ok,
              ok ? what : what + ": got " + str(actual) + ", expected " + std::string(expected));
}

void open_window_on(Probe& probe, const std::string& label, const std::string& url) {
  config::WindowConfig record;
  record.label = label;
  record.url = url;
  record.title = "Secure";
  probe.on_main([&] { probe.app().create_window(record); });
}

std::string body_text(Probe& probe, const std::string& webview) {
  return str(probe.eval("return document.body ? document.body.innerText : '';", webview));
}

std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

std::string program_window() {
  const std::string out = run_command("xdotool search --sync --onlyvisible --pid " +
                                      std::to_string(getpid()) + " 2>/dev/null");
  return out.substr(0, out.find('\n'));
}

void xdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments;
  if (std::system(command.c_str()) != 0) std::printf("xdotool failed: %s\n", command.c_str());
}

std::string home() {
  const char* h = std::getenv("HOME");
  return h != nullptr ? h : "/tmp";
}

LocalOrigin::LocalOrigin(unsigned short port, std::string title, bool tls)
    : port_(port), tls_(tls), dir_(home() + "/origin-" + std::to_string(port)) {
  std::filesystem::create_directories(dir_ + "/www");
  std::ofstream(dir_ + "/www/index.html")
      << "<!doctype html><html><head><title>" << title
      << "</title></head><body>up <input id=\"field\"></body></html>";
  if (tls_)
    run_command("cd '" + dir_ +
                "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                "-keyout key.pem -out cert.pem -days 2 -subj /CN=127.0.0.1 "
                "-addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1");
}

std::string LocalOrigin::url() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + "/";
}

bool LocalOrigin::accepts(unsigned short port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

bool LocalOrigin::start(Probe& probe) {
  // A failed handshake ends that connection only (ssl.SSLError is an OSError, which the server
  // takes as a failed accept).
  const std::string server =
      "import functools, http.server, ssl, sys\n"
      "class H(http.server.SimpleHTTPRequestHandler):\n"
      "  def log_request(self, code='-', size='-'):\n"
      "    open('requests.log', 'a').write(self.requestline + '\\n')\n"
      "s = http.server.ThreadingHTTPServer(('127.0.0.1', " +
      std::to_string(port_) +
      "), functools.partial(H, directory='www'))\n"
      "if sys.argv[1] == 'tls':\n"
      "  c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); c.load_cert_chain('cert.pem', 'key.pem')\n"
      "  s.socket = c.wrap_socket(s.socket, server_side=True)\n"
      "s.serve_forever()\n";
  std::ofstream(dir_ + "/server.py") << server;
  // The server is the background job itself, so that its id is the one stop() ends.
  pid_ = run_command("(cd '" + dir_ + "' && exec python3 server.py " + (tls_ ? "tls" : "plain") +
                     " >/dev/null 2>&1) & echo $!");
  if (!pid_.empty() && pid_.back() == '\n') pid_.pop_back();
  const unsigned short port = port_;
  return probe.wait_until([port] { return accepts(port); }, std::chrono::seconds(15));
}

void LocalOrigin::stop() {
  if (!pid_.empty()) run_command("kill " + pid_ + " 2>/dev/null; sleep 0.2");
  pid_.clear();
}

std::string LocalOrigin::requests() const {
  return read_file(dir_ + "/requests.log");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void install_link_handler(const std::string& file, const std::vector<std::string>& schemes) {
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string applications =
      (data != nullptr ? data : home() + "/.local/share") + "/applications";
  const std::string config = home() + "/.config";
  std::filesystem::create_directories(applications);
  std::filesystem::create_directories(config);
  const std::string script = home() + "/link-handler.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << file << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::string types;
  std::string defaults = "[Default Applications]\n";
  for (const std::string& scheme : schemes) {
    types += "x-scheme-handler/" + scheme + ";";
    defaults += "x-scheme-handler/" + scheme + "=kq-test-links.desktop\n";
  }
  std::ofstream(applications + "/kq-test-links.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test links\nExec=" << script
      << " %u\nMimeType=" << types << "\nNoDisplay=true\n";
  std::ofstream(config + "/mimeapps.list") << defaults;
}

void Probe::check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures_;
}

namespace {

// A page of another origin that sends the bridge's schemes bodies a page cannot read back, then
// posts the statuses it saw to its parent ("failed" for a fetch that failed).
constexpr std::string_view kHostilePage = R"(<!doctype html><html><body><script>
(async () => {
  const attempt = async (url, body) => {
    try { return (await fetch(url, {method: 'POST', body})).status; } catch (e) { return 'failed'; }
  };
  const form = () => { const f = new FormData(); f.append('file', new Blob(['x'])); return f; };
  const echo = 'ipc://localhost/plugin%3Aprobe%7Cecho';
  parent.postMessage({
    blob: await attempt(echo, new Blob(['x'])),
    form: await attempt(echo, form()),
    large: await attempt(echo, new Uint8Array(40 << 20)),
    localBlob: await attempt('orvane://localhost/test/index.html', new Blob(['x'])),
    localForm: await attempt('orvane://localhost/test/index.html', form()),
  }, '*');
})();
</script></body></html>)";

// A page of another origin that sends both schemes a POST with one large header, of the size its
// query gives in bytes, then posts to its parent what each fetch saw ("failed" for a failed one).
constexpr std::string_view kLargeHeaderPage = R"(<!doctype html><html><body><script>
(async () => {
  const large = 'x'.repeat(Number(location.search.slice(1)));
  const attempt = async (url) => {
    try { return (await fetch(url, {method: 'POST', headers: {'X-Large': large}, body: '{}'})).status; }
    catch (e) { return 'failed'; }
  };
  parent.postMessage({
    ipc: await attempt('ipc://localhost/plugin%3Aprobe%7Cecho'),
    local: await attempt('orvane://localhost/test/index.html'),
  }, '*');
})();
</script></body></html>)";

// A page of the origin that asks for what a web application asks for: a click on "Notify" asks to
// show notifications and, once granted, shows one (its events heard), a click on "Paste" asks to
// read the clipboard, a click on "Listen" for the microphone (its track's state heard), and with
// "?locate" in its address each load asks for the location twice at once. What the page hears is in
// window.heard, in order.
constexpr std::string_view kPermissionsPage = R"(<!doctype html><html><head>
<title>Permissions</title><style>button { position: absolute; left: 20px; width: 200px;
height: 60px; }</style></head><body>
<button id="notify" style="top: 20px">Notify</button>
<button id="paste" style="top: 100px">Paste</button>
<button id="listen" style="top: 180px">Listen</button>
<script>
window.heard = [];
const say = (what) => heard.push(what);
say('permission ' + Notification.permission);
document.getElementById('notify').onclick = () => Notification.requestPermission().then((p) => {
  say('notifications ' + p);
  if (p !== 'granted') return;
  const n = new Notification('Job done', { body: 'The export finished', tag: 'job' });
  window.shown = n;
  n.onshow = () => say('shown');
  n.onclick = () => say('clicked');
  n.onclose = () => say('closed');
  n.onerror = () => say('error');
});
document.getElementById('paste').onclick = () => navigator.clipboard.readText().then(
  () => say('clipboard allowed'), (e) => say('clipboard ' + e.name));
document.getElementById('listen').onclick = () => navigator.mediaDevices.getUserMedia({ audio: true })
  .then((s) => { say('microphone ' + s.getAudioTracks()[0].readyState); s.getTracks().forEach((t) => t.stop()); },
        (e) => say('microphone ' + e.name));
if (location.search.includes('locate')) {
  for (let i = 0; i < 2; ++i)
    navigator.geolocation.getCurrentPosition(() => say('location allowed'),
      (e) => say(e.code === e.PERMISSION_DENIED ? 'location denied' : 'location allowed'));
}
</script></body></html>)";

// A tiny http server on 127.0.0.1 standing in for the product web origin: "/hostile" answers the
// hostile page, "/large-header?<bytes>" the large header's page (reached as another origin through
// "localhost"), "/permissions" the page that asks for permissions, "/" a page titled "Product
// origin", any other path a page naming it and the cookie it was sent (as application/zip when
// the path ends in ".zip"); "/set-cookie/<value>" also sets the cookie "kept" for a day.
class OriginServer {
 public:
  OriginServer() : acceptor_(io_) {
    using boost::asio::ip::tcp;
    const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), kOriginPort);
    // A second launch of the probe finds the port taken by the first: it serves nothing.
    boost::system::error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(boost::asio::socket_base::max_listen_connections, ec);
    if (!ec) thread_ = std::thread([this] { serve(); });
  }
  ~OriginServer() {
    if (!thread_.joinable()) return;
    {
      // A connection the web view opened and has sent nothing on (it opens some ahead of use)
      // holds the thread in its read until the network process lets it go: 45 s after the links
      // scenario's clicks. The read is ended here.
      const std::lock_guard lock(mutex_);
      stop_ = true;
      if (reading_ >= 0) ::shutdown(reading_, SHUT_RDWR);
    }
    // Wake the blocking accept with a connection of our own.
    boost::system::error_code ec;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket wake(io);
    wake.connect({boost::asio::ip::make_address("127.0.0.1"), kOriginPort}, ec);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void serve() {
    using boost::asio::ip::tcp;
    while (!stop_) {
      boost::system::error_code ec;
      tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec) return;
      {
        const std::lock_guard lock(mutex_);
        if (stop_) return;
        reading_ = socket.native_handle();
      }
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const std::size_t n = socket.read_some(boost::asio::buffer(buffer), ec);
        if (ec) break;
        request.append(buffer, n);
      }
      const auto sp1 = request.find(' ');
      const auto sp2 = request.find(' ', sp1 + 1);
      const std::string path =
          sp1 == std::string::npos ? "/" : request.substr(sp1 + 1, sp2 - sp1 - 1);
      // The cookie the browser sent, and one to set when the path asks for it.
      std::string cookie;
      for (std::size_t at = request.find("\r\n"); at != std::string::npos;
           at = request.find("\r\n", at + 2)) {
        if (request.compare(at + 2, 8, "Cookie: ") == 0 ||
            request.compare(at + 2, 8, "cookie: ") == 0)
          cookie = request.substr(at + 10, request.find("\r\n", at + 2) - at - 10);
      }
      std::string set_cookie;
      if (path.starts_with("/set-cookie/"))
        set_cookie = "Set-Cookie: kept=" + path.substr(12) + "; Max-Age=86400; Path=/\r\n";
      const std::string body = path == "/hostile"                   ? std::string(kHostilePage)
                               : path.starts_with("/large-header?") ? std::string(kLargeHeaderPage)
                               : path.starts_with("/permissions")
                                   ? std::string(kPermissionsPage)
                                   : "<!doctype html><html><head><title>Product "
                                     "origin</title></head><body><p id=\"path\">" +
                                         path + "</p><p id=\"cookie\">" + cookie +
                                         "</p></body></html>";
      const std::string type =
          path.ends_with(".zip") ? "application/zip" : "text/html; charset=utf-8";
      const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n" +
                                   set_cookie + "Content-Length: " + std::to_string(body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body;
      boost::asio::write(socket, boost::asio::buffer(response), ec);
      socket.shutdown(tcp::socket::shutdown_both, ec);
      const std::lock_guard lock(mutex_);
      reading_ = -1;
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards reading_, and stop_ against it
  int reading_ = -1;  // the connection being read, while it is
};

}  // namespace

}  // namespace kq::probe

int main(int argc, char** argv) {
  using namespace kq;
  if (argc != 2 || !probe::scenarios().count(argv[1])) {
    std::fprintf(stderr, "usage: %s <scenario>; scenarios:", argv[0]);
    for (const auto& [name, s] : probe::scenarios()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  probe::OriginServer server;
  const probe::Scenario scenario = probe::scenarios()[argv[1]];
  std::thread runner;
  std::atomic<int> failures{0};
  app::StartupOptions options;
  // The test build grants the probe family to local pages of the main window. Scenarios named
  // "ungranted_..." also get every window, webview and app command that the shipped tables leave
  // out, so that those commands run against a real window; all other scenarios still see them
  // refused.
  options.make_context = [ungranted = std::string_view(argv[1]).starts_with("ungranted_")] {
    config::PackagedContext context = config::make_packaged_context();
    config::CommandGrant grant;
    grant.context = config::CallerContext::local();
    grant.windows = {std::string("main")};
    for (const char* command : {"json", "bytes", "channel", "echo", "main_from_task", "held"})
      context.tables.allowed[std::string("plugin:probe|") + command] = {grant};
    if (ungranted) {
      for (const std::string family : {"window", "webview", "app"}) {
        for (const auto& [id, permission] :
             context.catalogue.families.at("core:" + family).permissions) {
          for (const std::string& command : permission.commands_allow) {
            const std::string name = "plugin:" + family + "|" + command;
            if (!context.tables.allowed.contains(name)) context.tables.allowed[name] = {grant};
          }
        }
      }
    }
    return context;
  };
  options.add_families = [](app::Application& app, bridge::FamilyRegistry& families) {
    families.add(std::make_unique<probe::ProbeFamily>(app));
  };
  options.setup = [&](app::Application& app) {
    runner = std::thread([&app, &failures, scenario] {
      probe::Probe p(app);
      scenario(p);
      failures = p.failures();
      std::printf("%d failed\n", p.failures());
      std::fflush(stdout);
      // Ends the program unless the scenario already did.
      app.host().platform().post([&app] { app.host().platform().exit(0); });
    });
  };
  // The scenario thread uses the application: wait for it before the application goes away.
  options.on_exit = [&](app::Application&) {
    if (runner.joinable()) runner.join();
  };
  const int status = app::run_application(std::move(options));
  return failures != 0 ? 1 : status;
}
