(function () {
  // The key stays in this closure: no global can reveal it to a page script.
  const invokeKey = __TEMPLATE_invoke_key__;
  // What carries the key is taken now, before any page script runs: a page that later
  // replaces fetch, Headers, JSON.stringify or Function.prototype.call, or adds getters to
  // Object.prototype, sees only its own values, never the key. The objects that hold the
  // key have no prototype, so no page-defined getter or toJSON is looked up on them.
  const fetchFunction = window.fetch;
  const HeadersConstructor = window.Headers;
  const stringify = JSON.stringify;
  const apply = Reflect.apply;
  const sliceString = String.prototype.slice;
  const postToNative = window.ipc.postMessage;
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
      // The page's own headers are read through a Headers object, which holds nothing of
      // ours; ours go after them (names in lower case, as Headers gives them) so that they win.
      const headers = { __proto__: null };
      for (const [name, value] of new HeadersConstructor((options && options.headers) || {})) {
        headers[name] = value;
      }
      headers['content-type'] = contentType;
      headers['kesto-callback'] = callback;
      headers['kesto-error'] = error;
      headers['kesto-invoke-key'] = invokeKey;

      fetchFunction(window.__KESTO_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
        __proto__: null,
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

    // The page's values go through the encoder, which may meet page code; the key is
    // added to the encoded text afterwards, as the last member.
    const { data } = processIpcMessage({
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
      payload,
    });
    const keyMember = '"__KESTO_INVOKE_KEY__":' + stringify(invokeKey);
    const text = typeof data === 'string' && data.length > 2 && data[data.length - 1] === '}'
      ? apply(sliceString, data, [0, -1]) + ',' + keyMember + '}'
      : '{' + keyMember + '}';
    postToNative(text);
  }

  Object.defineProperty(window.__KESTO_INTERNALS__, 'postMessage', { value: sendIpcMessage });
})();
