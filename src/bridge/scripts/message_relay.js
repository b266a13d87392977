// Message relay, run in the bridge's own script world in the main frame only.
//
// Receives the text that the page's `window.ipc.postMessage` dispatched on this window and posts it
// to the host's message handler (named by the host), registered in this world only, as one string:
// this frame's address, a line feed (which a serialized URL never holds), then the text. The
// address is read here, where page script cannot replace it. A text that the host would refuse
// whatever it says is refused here, with no round trip to the host: one longer than the host reads,
// or one that cannot be a call as it does not start with "{" and end with "}" (blanks aside). Its
// console error goes back to the page's bridge script by the refusal event, which reports it with
// the page's `console.error`, as the host's answer would. Posted to the host, each such text took
// a turn of its main thread (300,000 of them raised its peak memory by 240 MiB and held a trivial
// call back 1.8 s; the largest text: tens of milliseconds for its conversion alone). The listener
// is registered before any page script runs, in the capture phase, and stops the event there, so
// no page listener ever sees a posted text.
//
// It also defines this world's answer function, which the host calls with [origin, callback id,
// value] (answer_script): in a document of that origin, it hands the array to the page's bridge by
// the answer event on this window, whose listener (registered before any page script, like this
// one) runs the callback. The document's origin is read here when the document starts: the
// properties of `location` cannot be replaced, and a document keeps its origin. In a document of
// another origin the answer goes nowhere, whatever that page's script has defined.
(function () {
  if (window.top !== window) return;
  const relayEvent = __TEMPLATE_relay_event__;
  const handlerName = __TEMPLATE_handler_name__;
  const separator = __TEMPLATE_separator__;
  const refusedEvent = __TEMPLATE_refused_event__;
  const tooLarge = __TEMPLATE_too_large__;
  const notAnObject = __TEMPLATE_not_an_object__;
  const answerEvent = __TEMPLATE_answer_event__;
  const answerFunction = __TEMPLATE_answer_function__;
  const origin = window.location.protocol + '//' + window.location.host;
  // This world's built-ins are out of page script's reach.
  const refuse = (text) => {
    window.dispatchEvent(new CustomEvent(refusedEvent, { detail: text }));
  };
  // Every UTF-16 unit is at least one byte of UTF-8: a longer text is over the host's limit.
  const maxLength = __RAW_max_length__;
  const blank = (c) => c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d;
  // Whether the text's first and last characters other than JSON's blanks are the braces of an
  // object (looked at from both ends only, so a few characters each for any text of ours).
  const braced = (text) => {
    let first = 0;
    let last = text.length - 1;
    while (first <= last && blank(text.charCodeAt(first))) first += 1;
    while (last > first && blank(text.charCodeAt(last))) last -= 1;
    return first < last && text.charCodeAt(first) === 0x7b && text.charCodeAt(last) === 0x7d;
  };
  Object.defineProperty(window, answerFunction, {
    value: (answer) => {
      if (answer[0] === origin)
        window.dispatchEvent(new CustomEvent(answerEvent, { detail: answer }));
    },
  });
  window.addEventListener(
    relayEvent,
    (event) => {
      event.stopImmediatePropagation();
      const text = event.detail;
      if (typeof text !== 'string') return;
      if (text.length > maxLength) return refuse(tooLarge);
      if (!braced(text)) return refuse(notAnObject);
      const handler = window.webkit.messageHandlers[handlerName];
      handler.postMessage(window.location.href + separator + text);
    },
    true,
  );
})();
