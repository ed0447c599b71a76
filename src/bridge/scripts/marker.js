(function () {
  Object.defineProperty(window, 'isKesto', { value: true });

  // Another script may have set up the internals object first; it keeps its identity and
  // the later scripts add their members to it.
  if (window.__KESTO_INTERNALS__ === undefined) {
    Object.defineProperty(window, '__KESTO_INTERNALS__', { value: { plugins: {} } });
  } else if (window.__KESTO_INTERNALS__.plugins === undefined) {
    window.__KESTO_INTERNALS__.plugins = {};
  }
})();
