// Initialisation: the pattern, the pattern dispatcher, the callback registry with `invoke`, the
// receiver of host events, and the channel functions the host calls.
(function () {
  const internals = window.__ORVANE_INTERNALS__;
  const defineProperty = Object.defineProperty;
  const define = (object, name, value) => defineProperty(object, name, { __proto__: null, value });
  const channelFetchCommand = __TEMPLATE_channel_fetch_command__;
  const answerEvent = __TEMPLATE_answer_event__;
  // The built-ins the channel functions use, as they are before page script runs.
  const apply = Reflect.apply;
  const promiseThen = Promise.prototype.then;
  const ByteArray = Uint8Array;
  const bufferOf = Object.getOwnPropertyDescriptor(
    Object.getPrototypeOf(Uint8Array.prototype),
    'buffer',
  ).get;

  __RAW_freeze_prototype__;

  // Pattern.
  const deepFreeze = (object) => {
    for (const key of Reflect.ownKeys(object)) {
      const value = object[key];
      if (value !== null && typeof value === 'object') deepFreeze(value);
    }
    return Object.freeze(object);
  };
  define(internals, '__ORVANE_PATTERN__', deepFreeze({ pattern: 'brownfield' }));

  // Pattern dispatcher: this pattern hands every message to the IPC sender unchanged.
  define(
    internals,
    'ipc',
    Object.freeze(function ipc(message) {
      internals.postMessage(message);
    }),
  );

  // Core.
  define(internals, 'convertFileSrc', function convertFileSrc(filePath, protocol = 'asset') {
    return protocol + '://localhost/' + encodeURIComponent(filePath);
  });

  const callbacks = new Map();

  // Callback ids are random, drawn from the system's generator a batch at a time.
  const randomIds = new Uint32Array(64);
  let nextRandomId = randomIds.length;
  function randomId() {
    if (nextRandomId === randomIds.length) {
      window.crypto.getRandomValues(randomIds);
      nextRandomId = 0;
    }
    return randomIds[nextRandomId++];
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function transformCallback(callback, once = false) {
    const id = randomId();
    callbacks.set(id, (data) => {
      if (once) unregisterCallback(id);
      return callback && callback(data);
    });
    return id;
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) return callback(data);
    console.warn(
      `[Orvane] callback ${id} not found: the page may have been reloaded while the host was ` +
        'still running an asynchronous operation',
    );
    return undefined;
  }

  // Calls made before the pattern dispatcher exists wait here, in order, for a poll to find it.
  const pending = [];
  let poll = null;

  function flushPending() {
    const ipc = internals.ipc;
    if (!ipc) return;
    clearInterval(poll);
    poll = null;
    for (const message of pending.splice(0)) ipc(message);
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      // Two one-shot callbacks, as transformCallback(..., true) registers them, each of which
      // also removes the other once it has run.
      const callback = randomId();
      callbacks.set(callback, (result) => {
        unregisterCallback(callback);
        resolve(result);
        unregisterCallback(error);
      });
      const error = randomId();
      callbacks.set(error, (reason) => {
        unregisterCallback(error);
        reject(reason);
        unregisterCallback(callback);
      });
      const message = { cmd, callback, error, payload, options };
      const ipc = internals.ipc;
      if (ipc && pending.length === 0) {
        ipc(message);
        return;
      }
      pending.push(message);
      if (poll === null) poll = setInterval(flushPending, 50);
    });
  }

  // Answers of the message transport: the relay's answer function (in the bridge's script world)
  // dispatches [origin, callback id, value] on this window, in a document of the caller's origin
  // only. This listener comes before any of page script and stops the event, so no page listener
  // sees an answer; the built-ins it uses are taken now.
  const stopEvent = Function.prototype.call.bind(Event.prototype.stopImmediatePropagation);
  const detailOf = Function.prototype.call.bind(
    Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get,
  );
  window.addEventListener(
    answerEvent,
    (event) => {
      stopEvent(event);
      const answer = detailOf(event);
      if (answer) runCallback(answer[1], answer[2]);
    },
    true,
  );

  define(internals, 'transformCallback', transformCallback);
  define(internals, 'unregisterCallback', unregisterCallback);
  define(internals, 'runCallback', runCallback);
  define(internals, 'callbacks', callbacks);
  define(internals, 'invoke', invoke);

  // Channels: the host calls these in the channel's document (WebviewPort::evaluate_in) with the
  // channel's callback, each message as a script literal with its index, and the end marker.
  define(internals, 'channelMessage', function channelMessage(id, message, index) {
    return runCallback(id, { message, index });
  });
  // Bytes come as an array of their values, handed over as an ArrayBuffer.
  define(internals, 'channelBytes', function channelBytes(id, bytes, index) {
    const length = bytes.length;
    const view = new ByteArray(length);
    for (let i = 0; i < length; i++) view[i] = bytes[i];
    return runCallback(id, { message: apply(bufferOf, view, []), index });
  });
  // A large message waits on the host under `dataId` for its one fetch.
  define(internals, 'channelFetch', function channelFetch(id, dataId, index) {
    const fetched = invoke(channelFetchCommand, null, {
      headers: { 'Orvane-Channel-Id': '' + dataId },
    });
    const delivered = apply(promiseThen, fetched, [
      (response) => runCallback(id, { message: response, index }),
    ]);
    return apply(promiseThen, delivered, [undefined, console.error]);
  });
  define(internals, 'channelEnd', function channelEnd(id, index) {
    return runCallback(id, { end: true, index });
  });

  // Host events: the host calls this function (EventBus, in a document of the listeners' origin)
  // with the event {event, payload} and the ids of the listeners it is meant for, from the
  // listener registry that registerListener (event.js) fills.
  define(window, '__internal_unstable_listeners_function_id__', (event, ids) => {
    const registry = window.__internal_unstable_listeners_object_id__;
    const listeners = (registry && registry[event.event]) || [];
    for (const id of ids) {
      const listener = listeners[id];
      if (listener) {
        event.id = id;
        internals.runCallback(listener.handlerId, event);
      }
    }
  });
})();
