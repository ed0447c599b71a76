(function () {
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: function deliverEvent(eventData, ids) {
      const registry = window['__internal_unstable_listeners_object_id__'];
      const listeners = registry && registry[eventData.event];
      if (!listeners) {
        return;
      }
      // Every listener receives the same object, its own id written in just before.
      for (const id of ids) {
        const listener = listeners[id];
        if (listener) {
          eventData.id = id;
          window.__KESTO_INTERNALS__.runCallback(listener.handlerId, eventData);
        }
      }
    },
  });
})();
