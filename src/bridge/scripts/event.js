// Event family: the page's listener registry, which the host fills in by calls of
// registerListener and delivers from by calls of the event receiver (init.js), and the release of
// the callback of a listener the page's event library removed. The listener's entry stays in the
// registry; the host stops delivering to it once it is unlistened.
const internals = window.__ORVANE_INTERNALS__;
const defineProperty = Object.defineProperty;
const createObject = Object.create;
const registryKey = '__internal_unstable_listeners_object_id__';

// The registry and an event's entry object are created on the event's first listener.
function registerListener(event, id, target, handlerId) {
  if (window[registryKey] === undefined) {
    defineProperty(window, registryKey, { __proto__: null, value: createObject(null) });
  }
  const registry = window[registryKey];
  if (registry[event] === undefined) {
    defineProperty(registry, event, { __proto__: null, value: createObject(null) });
  }
  defineProperty(registry[event], id, {
    __proto__: null,
    value: { target, handlerId },
    configurable: true,
  });
}

defineProperty(internals, 'registerListener', { __proto__: null, value: registerListener });

defineProperty(window, '__ORVANE_EVENT_PLUGIN_INTERNALS__', {
  value: {
    unregisterListener(event, eventId) {
      const registry = window.__internal_unstable_listeners_object_id__;
      const listeners = registry && registry[event];
      if (!listeners) return;
      const listener = listeners[eventId];
      if (listener) window.__ORVANE_INTERNALS__.unregisterCallback(listener.handlerId);
    },
  },
});
