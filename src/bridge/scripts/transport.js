(function () {
  // The key stays in this closure: no global can reveal it to a page script.
  const invokeKey = __TEMPLATE_invoke_key__;
  const processIpcMessage = __RAW_process_ipc_message_fn__;
  // The platform and the channel fetch command are rendered in for page code that needs
  // them; this transport sends every call the same way.
  const osName = __TEMPLATE_os_name__;
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__;

  // Once the custom scheme has failed in this document, every later call takes the
  // message channel.
  let customProtocolIpcFailed = false;

  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0];
    switch (contentType) {
      case 'application/json':
        return response.json();
      case 'text/plain':
        return response.text();
      default:
        return response.arrayBuffer();
    }
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message;

    if (!customProtocolIpcFailed) {
      const { contentType, data } = processIpcMessage(payload);
      const headers = new Headers((options && options.headers) || {});
      headers.set('Content-Type', contentType);
      headers.set('Kesto-Callback', callback);
      headers.set('Kesto-Error', error);
      headers.set('Kesto-Invoke-Key', invokeKey);

      fetch(window.__KESTO_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
        method: 'POST',
        body: data,
        headers,
      })
        .then((response) => {
          const callbackId = response.headers.get('Kesto-Response') === 'ok' ? callback : error;
          return readBody(response).then((body) => ({ callbackId, body }));
        })
        .then(
          ({ callbackId, body }) => {
            window.__KESTO_INTERNALS__.runCallback(callbackId, body);
          },
          (reason) => {
            console.warn(
              'IPC custom protocol failed, Kesto will now use the postMessage interface instead',
              reason
            );
            customProtocolIpcFailed = true;
            sendIpcMessage(message);
          }
        );
      return;
    }

    const { data } = processIpcMessage({
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
      payload,
      __KESTO_INVOKE_KEY__: invokeKey,
    });
    window.ipc.postMessage(data);
  }

  Object.defineProperty(window.__KESTO_INTERNALS__, 'postMessage', { value: sendIpcMessage });
})();
