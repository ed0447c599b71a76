// The engine's own document script, installed before every other one in every frame: it
// gives pages window.chrome.webview.postMessage on top of the engine's binding, turns
// a top-level window.close() into a close request that the native side decides on, and
// reports a script's new window instead of opening it.
(() => {
    "use strict";
    const bindingName = "__KESTO_WEBVIEW_BINDING__";
    const binding = globalThis[bindingName];
    if (typeof binding !== "function")
        return;
    // Pages reach the binding only through what this script offers.
    delete globalThis[bindingName];

    const stringify = JSON.stringify;
    const isWellFormed = Function.prototype.call.bind(String.prototype.isWellFormed);
    const TypeErrorConstructor = TypeError;
    const URLConstructor = URL;
    const DOMExceptionConstructor = DOMException;
    const StringConstructor = String;
    const documentOpen = Document.prototype.open;
    const apply = Function.prototype.call.bind(Function.prototype.apply);

    function postMessage(message) {
        const text = typeof message === "string" ? message : stringify(message);
        if (typeof text !== "string")
            throw new TypeErrorConstructor("postMessage: the message cannot be serialized as JSON");
        // A lone surrogate cannot cross the protocol as it is; as an escape it can, and the
        // native side gives the text back with the surrogate in it.
        binding(isWellFormed(text) ? "m" + text : "u" + stringify(text));
    }

    if (typeof globalThis.chrome !== "object" || globalThis.chrome === null)
        Object.defineProperty(globalThis, "chrome", { value: {}, writable: true, configurable: true, enumerable: true });
    Object.defineProperty(globalThis.chrome, "webview", {
        value: Object.freeze({ postMessage }),
        enumerable: true,
    });

    // No window opens, so there is none to return: a script that would write into it
    // (an empty window is scriptable at once) has nothing to write into. The address is
    // read as the engine would read it, and one it cannot read throws as it would.
    const { open: windowOpen } = {
        open(url = "") {
            let address = "about:blank";
            const text = StringConstructor(url);
            if (text !== "") {
                try {
                    address = new URLConstructor(text, document.baseURI).href;
                } catch {
                    throw new DOMExceptionConstructor("Unable to open a window with invalid URL '" + text + "'.", "SyntaxError");
                }
            }
            binding("w" + address);
            return null;
        },
    };
    Object.defineProperty(globalThis, "open", { value: windowOpen, writable: true, configurable: true, enumerable: true });
    // With three arguments document.open is window.open.
    Object.defineProperty(Document.prototype, "open", {
        value: {
            open(...parts) {
                return parts.length >= 3 ? windowOpen(parts[0]) : apply(documentOpen, this, parts);
            },
        }.open,
        writable: true,
        configurable: true,
        enumerable: true,
    });

    // The engine itself lets a script close only windows that a script opened; the native
    // window decides here instead.
    if (globalThis === globalThis.top) {
        Object.defineProperty(globalThis, "close", {
            value: function close() { binding("c"); },
            writable: true,
            configurable: true,
            enumerable: true,
        });
    }
})();
