// Zoom hotkeys: the zoom modifier with "-", "=" or "+", and "0" changes the page's zoom level, and
// so does the wheel with Control held. The level lives in this document only.
(function () {
  const osName = __TEMPLATE_os_name__;
  const modifier = osName === 'macos' ? 'metaKey' : 'ctrlKey';
  const step = 0.2;
  const lowest = 0.2;
  const highest = 10;
  let level = 1;

  function setLevel(next) {
    // Rounded so that repeated steps stay on the 0.2 grid instead of drifting.
    level = Math.round(Math.min(highest, Math.max(lowest, next)) * 1e6) / 1e6;
    window.__ORVANE_INTERNALS__.invoke('plugin:webview|set_webview_zoom', { value: level });
  }

  window.addEventListener('keydown', (event) => {
    if (!event[modifier]) return;
    if (event.key === '-') setLevel(level - step);
    else if (event.key === '=' || event.key === '+') setLevel(level + step);
    else if (event.key === '0') setLevel(1);
  });

  window.addEventListener(
    'mousewheel',
    (event) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      setLevel(event.deltaY < 0 ? level + step : level - step);
    },
    { passive: false },
  );
})();
