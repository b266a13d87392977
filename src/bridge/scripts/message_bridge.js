// Message bridge: the page's way to post one text to the host.
//
// The host's message handler is reachable only from the bridge's own script world, where the relay
// script listens for this event on the top window and forwards the text with the frame's address
// taken in that world, so page script can neither reach the handler nor choose the address sent.
// The built-ins used here are taken before any page script runs, and the event's init object has no
// prototype, so a page that patches globals later cannot observe the text on its way out.
//
// A text the relay refuses at once comes back as the refusal event, whose text is reported with the
// page's `console.error` as it is when the call is made, as the host reports the errors it finds.
(function () {
  const relayEvent = __TEMPLATE_relay_event__;
  const refusedEvent = __TEMPLATE_refused_event__;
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
  const stop = Function.prototype.call.bind(Event.prototype.stopImmediatePropagation);
  const detail = Function.prototype.call.bind(
    Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get,
  );
  target.addEventListener(
    refusedEvent,
    (event) => {
      stop(event);
      const text = detail(event);
      if (typeof text === 'string') console.error(text);
    },
    true,
  );
})();
