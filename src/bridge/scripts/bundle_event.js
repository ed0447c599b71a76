(function () {
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: function deliverEvent(eventData, ids) {
      const registry = window['__internal_unstable_listeners_object_id__'];
      const listeners = registry && registry[eventData.event];
      if (!listeners) {
        return;
      }
      // Every listener receives the same object, its own id written in just before.
      // Handlers the page no longer has meet the missing-callback warning once for the
      // whole delivery: one warning each made an event to thousands of them cost the page
      // many times the event itself.
      const internals = window.__KESTO_INTERNALS__;
      let missingHandler;
      for (const id of ids) {
        const listener = listeners[id];
        if (!listener) {
          continue;
        }
        if (!internals.callbacks.has(listener.handlerId)) {
          missingHandler = missingHandler === undefined ? listener.handlerId : missingHandler;
          continue;
        }
        eventData.id = id;
        internals.runCallback(listener.handlerId, eventData);
      }
      if (missingHandler !== undefined) {
        internals.runCallback(missingHandler, eventData);
      }
    },
  });
})();
