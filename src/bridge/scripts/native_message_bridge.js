// The page's only way onto the web view's native message channel. Frozen and defined
// without write access so that page scripts cannot swap the sender; the engine's sender
// is taken now, before any page script runs, because `window.chrome` itself stays
// replaceable and a page that swapped it would otherwise receive every message (and the
// invoke key in it).
(function () {
  const webview = window.chrome.webview;
  const send = webview.postMessage;
  // Taken now too: a page's Function.prototype.call would otherwise see every message.
  const apply = Reflect.apply;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (message) => apply(send, webview, [message]),
    }),
  });
})();
