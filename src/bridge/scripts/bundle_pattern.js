(function () {
  // Inner objects are frozen before the object that holds them.
  function deepFreeze(object) {
    for (const name of Reflect.ownKeys(object)) {
      const value = object[name];
      if (value !== null && typeof value === 'object') {
        deepFreeze(value);
      }
    }
    return Object.freeze(object);
  }

  Object.defineProperty(window.__KESTO_INTERNALS__, '__KESTO_PATTERN__', {
    value: deepFreeze(__TEMPLATE_pattern__),
  });
})();
