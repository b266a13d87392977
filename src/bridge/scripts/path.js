// Path family: the separators of this platform's paths.
Object.defineProperty(window.__ORVANE_INTERNALS__.plugins, 'path', {
  value: { sep: '/', delimiter: ':' },
});
