(function () {
  // Rendered in for page code that depends on the platform; nothing here does yet.
  const osName = __TEMPLATE_os_name__;
  const protocolScheme = __TEMPLATE_protocol_scheme__;
  const internals = window.__KESTO_INTERNALS__;

  function define(name, value) {
    Object.defineProperty(internals, name, { value });
  }

  define('convertFileSrc', function convertFileSrc(filePath, protocol = 'asset') {
    return `${protocolScheme}://${protocol}.localhost/${encodeURIComponent(filePath)}`;
  });

  const callbacks = new Map();

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Ids are drawn from the random source many at a time: one draw costs the page as much
  // as the rest of a call's sending, and every call takes two ids.
  const randomIds = new Uint32Array(64);
  let nextRandomId = randomIds.length;

  function randomId() {
    if (nextRandomId === randomIds.length) {
      window.crypto.getRandomValues(randomIds);
      nextRandomId = 0;
    }
    return randomIds[nextRandomId++];
  }

  define('transformCallback', function transformCallback(callback, once) {
    // Drawn again while the id is taken: with thousands of calls under way, two would now
    // and then share an id, and one of them would never be answered.
    let id;
    do {
      id = randomId();
    } while (callbacks.has(id));
    callbacks.set(id, (data) => {
      if (once) {
        unregisterCallback(id);
      }
      if (callback) {
        return callback(data);
      }
    });
    return id;
  });

  define('unregisterCallback', unregisterCallback);

  define('runCallback', function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      return callback(data);
    }
    console.warn(
      `[KESTO] Couldn't find callback id ${id}. This can happen when the page was reloaded ` +
        'while a native operation was still running.'
    );
  });

  define('callbacks', callbacks);

  // Calls made before the ipc member exists wait here. Once a call waits, later ones wait
  // behind it so that they all leave in the order they were made.
  const queuedMessages = [];
  let waitingForIpc = false;

  function sendQueuedMessagesWhenIpcExists() {
    if (!('ipc' in internals)) {
      setTimeout(sendQueuedMessagesWhenIpcExists, 50);
      return;
    }
    waitingForIpc = false;
    for (const message of queuedMessages.splice(0)) {
      internals.ipc(message);
    }
  }

  function send(message) {
    if (!waitingForIpc && 'ipc' in internals) {
      internals.ipc(message);
      return;
    }
    queuedMessages.push(message);
    if (!waitingForIpc) {
      waitingForIpc = true;
      sendQueuedMessagesWhenIpcExists();
    }
  }

  define('invoke', function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = internals.transformCallback((data) => {
        resolve(data);
        unregisterCallback(error);
      }, true);
      const error = internals.transformCallback((data) => {
        reject(data);
        unregisterCallback(callback);
      }, true);
      send({ cmd, callback, error, payload, options });
    });
  });
})();
