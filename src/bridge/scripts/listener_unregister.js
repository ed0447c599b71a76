(function () {
  const listeners = (window['__internal_unstable_listeners_object_id__'] || {})[__RAW_event__];
  const listener = listeners && listeners[__RAW_event_id__];
  if (listener) {
    window.__KESTO_INTERNALS__.unregisterCallback(listener.handlerId);
  }
})()
