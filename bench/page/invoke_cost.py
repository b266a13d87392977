#!/usr/bin/env python3
"""The page's own work of one `invoke()` on the fetch path, in WebKitGTK's JavaScriptCore: the
bridge's scripts of each folder given run in a frame of their own whose `fetch` answers at once
(a new Response with the host's two headers), against a bare fetch of the same fake; the mean
call in us, sequential and 16 in flight, median (min-max) of 15 rounds of 20,000 calls (16,000 in
flight). The fake's Response costs both sides alike, so the difference is what the scripts do.

Runs WebKitGTK's MiniBrowser (it ships with libwebkit2gtk-4.1) on $DISPLAY against a server on a
loopback port; run it in a network namespace of its own with an X server there, e.g.
  unshare -n -- bash -c 'ip link set lo up; Xvfb :NN -nolisten tcp & sleep 1; DISPLAY=:NN \
      taskset -c 4,5 python3 bench/page/invoke_cost.py OLD_SCRIPTS_DIR src/bridge/scripts'
(OLD_SCRIPTS_DIR e.g. from `git archive main src/bridge/scripts | tar -x -C /tmp/old`)."""
import http.server
import json
import subprocess
import sys
import threading

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CHANNEL_FETCH = json.dumps("plugin:__ORVANE_CHANNEL__|fetch")


def bridge_scripts(folder):
    """The fetch path's scripts of `folder`, in their order and filled in as the host does."""
    def read(name):
        with open(f"{folder}/{name}.js") as f:
            return f.read()
    ipc = (read("ipc").replace("__TEMPLATE_invoke_key__", json.dumps("k" * 32))
           .replace("__TEMPLATE_os_name__", '"linux"')
           .replace("__TEMPLATE_channel_fetch_command__", CHANNEL_FETCH)
           .replace("__RAW_payload_encoder__", read("ipc_payload_encoder").strip()))
    init = (read("init").replace("__TEMPLATE_channel_fetch_command__", CHANNEL_FETCH)
            .replace("__RAW_freeze_prototype__", ""))
    return "\n".join([read("internals_bootstrap"), ipc, init])


PAGE = """<!doctype html><html><body><script>
const report = (text) => fetch('/result', {method: 'POST', body: text});
window.onerror = (message) => report('error: ' + message);
const answerHeaders = {'Content-Type': 'application/json', 'Orvane-Response': 'ok'};
window.fakeFetch = () => Promise.resolve(new Response('"1.0.0"', {headers: answerHeaders}));
const frameWith = (source) => new Promise((resolve) => {
  const frame = document.createElement('iframe');
  frame.srcdoc = '<script>window.fetch = parent.fakeFetch;<\\/script><script>' +
      source.replace(/<\\/script>/g, '<\\\\/script>') + '<\\/script>';
  frame.onload = () => resolve(frame.contentWindow);
  document.body.appendChild(frame);
});
const perCall = async (f, calls) => {
  const t0 = performance.now();
  for (let k = 0; k < calls; k++) await f();
  return (performance.now() - t0) * 1000 / calls;
};
const inFlight = (f) => async () => {
  let next = 0;
  const worker = async () => { while (next++ < 1600) await f(); };
  await Promise.all(Array.from({length: 16}, worker));
};
(async () => {
  const bareHeaders = {'Content-Type': 'application/json', 'Orvane-Callback': '1',
                       'Orvane-Error': '2', 'Orvane-Invoke-Key': 'k'};
  const bare = async () => (await fakeFetch('ipc://localhost/plugin%%3Aapp%%7Cversion',
      {method: 'POST', headers: bareHeaders, body: '{}'})).json();
  const calls = [['bare fetch', bare]];
  for (const [name, source] of %s) {
    const page = await frameWith(source);
    calls.push([name, () => page.__ORVANE_INTERNALS__.invoke('plugin:app|version')]);
  }
  for (const [, f] of calls) await perCall(f, 20000);
  const rounds = {};
  for (let round = 0; round < 15; round++) {
    for (const [name, f] of calls) {
      (rounds[name] ||= []).push(await perCall(f, 20000));
      (rounds[name + ', 16 in flight'] ||= []).push(await perCall(inFlight(f), 10) / 1600);
    }
  }
  report(Object.entries(rounds).map(([name, v]) => {
    v.sort((a, b) => a - b);
    return `${name}: ${v[7].toFixed(2)} (${v[0].toFixed(2)}-${v[14].toFixed(2)}) us`;
  }).join('\\n'));
})();
</script></body></html>"""


def main():
    folders = sys.argv[1:]
    if not folders:
        raise SystemExit(__doc__)
    # "</" written as "<\/" so that no script text closes the page's own script element.
    page = PAGE % json.dumps([[f, bridge_scripts(f)] for f in folders]).replace("</", "<\\/")
    result = {}
    done = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = page.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            result["text"] = self.rfile.read(int(self.headers["Content-Length"])).decode()
            self.send_response(204)
            self.end_headers()
            done.set()

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    browser = subprocess.Popen([MINIBROWSER, f"http://127.0.0.1:{server.server_port}/"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not done.wait(600):
            raise SystemExit("the page reported nothing in 10 minutes")
    finally:
        browser.kill()
        server.shutdown()
    print(result["text"])


if __name__ == "__main__":
    main()
