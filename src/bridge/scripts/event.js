// Event family: lets the page's event library release the callback of a listener it removed. The
// listener's entry stays in the registry; the host stops delivering to it once it is unlistened.
Object.defineProperty(window, '__ORVANE_EVENT_PLUGIN_INTERNALS__', {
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
