// Webview family: printing goes through the host, which decides whether the page may print.
window.print = function print() {
  return window.__ORVANE_INTERNALS__.invoke('plugin:webview|print');
};
