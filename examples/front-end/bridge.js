// The bridge as the front end uses it: commands by name, events by listener. Kept apart
// from the page's own code so that the calls read as they would in a real front end.
'use strict';

const bridge = (() => {
  const internals = window.__KESTO_INTERNALS__;
  const windowLabel = internals ? internals.metadata.currentWindow.label : null;

  // Resolves with the command's answer; rejects with the program's error text.
  function invoke(command, args = {}) {
    return internals.invoke(command, args);
  }

  // Calls the handler with each payload of the event sent to this window.
  function listen(event, handler) {
    const id = internals.transformCallback((message) => handler(message.payload));
    return invoke('plugin:event|listen', {
      event,
      target: { kind: 'Window', label: windowLabel },
      handler: id,
    });
  }

  // A channel for menu items: the handler hears the id of every item chosen.
  function menuHandler(handler) {
    const id = internals.transformCallback((message) => {
      if (message && typeof message.message === 'string') {
        handler(message.message);
      }
    });
    return '__CHANNEL__:' + id;
  }

  return { available: Boolean(internals), windowLabel, invoke, listen, menuHandler };
})();
