// The labels of the window and the web view this page is shown in.
Object.defineProperty(window.__ORVANE_INTERNALS__, 'metadata', {
  value: {
    currentWindow: { label: __TEMPLATE_window_label__ },
    currentWebview: { label: __TEMPLATE_webview_label__ },
  },
});
