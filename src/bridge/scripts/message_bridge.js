// Message bridge: the page's way to post one text to the host.
//
// The host's message handler is reachable only from the bridge's own script world, where the relay
// script listens for this event on the top window and forwards the text with the frame's address
// taken in that world, so page script can neither reach the handler nor choose the address sent.
// The built-ins used here are taken before any page script runs, and the event's init object has no
// prototype, so a page that patches globals later cannot observe the text on its way out.
(function () {
  const relayEvent = __TEMPLATE_relay_event__;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const call = Function.prototype.call.bind(dispatch);
  const CustomEventCtor = CustomEvent;
  const freeze = Object.freeze;
  const target = window;

  const ipc = freeze({
    postMessage(text) {
      call(target, new CustomEventCtor(relayEvent, { __proto__: null, detail: text }));
    },
  });
  Object.defineProperty(window, 'ipc', { value: ipc });
})();
