// The page's only way onto the web view's native message channel. Frozen and defined
// without write access so that page scripts cannot swap the sender.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: (message) => window.chrome.webview.postMessage(message),
  }),
});
