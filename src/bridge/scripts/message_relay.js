// Message relay, run in the bridge's own script world in the main frame only.
//
// Receives the text that the page's `window.ipc.postMessage` dispatched on this window and posts it
// to the host's `ipc` message handler, registered in this world only, as the JSON text
// {"url": <this frame's address>, "message": <text>}. The address is read here, where page script
// cannot replace it. The listener is registered before any page script runs, in the capture phase,
// and stops the event there, so no page listener ever sees a posted text.
(function () {
  if (window.top !== window) return;
  const relayEvent = __TEMPLATE_relay_event__;
  const handlerName = __TEMPLATE_handler_name__;
  window.addEventListener(
    relayEvent,
    (event) => {
      event.stopImmediatePropagation();
      const text = event.detail;
      if (typeof text !== 'string') return;
      const handler = window.webkit.messageHandlers[handlerName];
      handler.postMessage(JSON.stringify({ url: window.location.href, message: text }));
    },
    true,
  );
})();
