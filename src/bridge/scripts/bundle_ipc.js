(function () {
  const pattern = window.__KESTO_INTERNALS__.__KESTO_PATTERN__.pattern;

  Object.defineProperty(window.__KESTO_INTERNALS__, 'ipc', {
    value: Object.freeze(function ipc(message) {
      if (pattern === 'brownfield') {
        window.__KESTO_INTERNALS__.postMessage(message);
      }
    }),
  });
})();
