// Marks the page as running inside the program and creates the internals object the other bridge
// scripts fill in.
(function () {
  Object.defineProperty(window, 'isOrvane', { value: true });
  if (window.__ORVANE_INTERNALS__ === undefined) {
    Object.defineProperty(window, '__ORVANE_INTERNALS__', { value: { plugins: {} } });
  }
})();
