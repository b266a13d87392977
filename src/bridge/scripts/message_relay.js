// Message relay, run in the bridge's own script world in the main frame only.
//
// Receives the text that the page's `window.ipc.postMessage` dispatched on this window and posts it
// to the host's `ipc` message handler, registered in this world only, as the object
// {url: <this frame's address>, message: <text>}. The address is read here, where page script
// cannot replace it. A text longer than the host reads is not copied across: the host gets
// {url, tooLarge: true} instead. The listener is registered before any page script runs, in the
// capture phase, and stops the event there, so no page listener ever sees a posted text.
(function () {
  if (window.top !== window) return;
  const relayEvent = __TEMPLATE_relay_event__;
  const handlerName = __TEMPLATE_handler_name__;
  // Every UTF-16 unit is at least one byte of UTF-8: a longer text is over the host's limit.
  const maxLength = __RAW_max_length__;
  window.addEventListener(
    relayEvent,
    (event) => {
      event.stopImmediatePropagation();
      const text = event.detail;
      if (typeof text !== 'string') return;
      const handler = window.webkit.messageHandlers[handlerName];
      const url = window.location.href;
      handler.postMessage(text.length > maxLength ? { url, tooLarge: true } : { url, message: text });
    },
    true,
  );
})();
