// What the person's keys, wheel and clicks may make the browser do in a page that is an
// application, not a browser tab. Installed in every frame before the page's own scripts,
// with the web view's settings as its argument. The page runs first for every key (the
// browser acts only on what the page left alone), so a listener that comes first and
// prevents only the browser's default keeps the browser out while the page still gets
// every event, and sees it as if nothing had been done to it.
(settings) => {
    "use strict";
    const addEventListener = EventTarget.prototype.addEventListener;
    const preventDefault = Event.prototype.preventDefault;
    const defineProperty = Object.defineProperty;
    const composedPath = Event.prototype.composedPath;
    const call = Function.prototype.call.bind(Function.prototype.call);

    const CONTROL = 1;
    const SHIFT = 2;
    const ALT = 4;

    // The browser's keys (key code and the exact modifiers, as the browser matches them),
    // by what they do. Reload, find, print and the history's back and forward are what a
    // web view offers as its accelerator keys; everything else opens browser windows or
    // pages, or acts on the browser window.
    const WEB_VIEW_KEYS = [
        [116, 0], [116, CONTROL], [116, SHIFT], [82, CONTROL], [82, CONTROL | SHIFT], [168, 0], // reload
        [70, CONTROL], [114, 0], [114, SHIFT], [71, CONTROL], [71, CONTROL | SHIFT], // find
        [80, CONTROL], [80, CONTROL | SHIFT], // print
        [37, ALT], [39, ALT], [166, 0], [167, 0], // back, forward
    ];
    const ZOOM_KEYS = [48, 96, 107, 109, 187, 189].flatMap((code) => [[code, CONTROL], [code, CONTROL | SHIFT]]);
    // F12, Ctrl+Shift+I, J and C.
    const DEVELOPER_TOOLS_KEYS = [[123, 0], [73, CONTROL | SHIFT], [74, CONTROL | SHIFT], [67, CONTROL | SHIFT]];
    const BROWSER_KEYS = [
        // New windows and tabs, incognito, reopening a closed tab.
        [78, CONTROL], [78, CONTROL | SHIFT], [84, CONTROL], [84, CONTROL | SHIFT],
        // Closing the tab or the browser window, quitting the browser.
        [87, CONTROL], [115, CONTROL], [87, CONTROL | SHIFT], [115, ALT], [81, CONTROL | SHIFT],
        // Tabs: next, previous, moved, by number (Ctrl or Alt with a digit).
        [9, CONTROL], [9, CONTROL | SHIFT], [33, CONTROL], [34, CONTROL], [33, CONTROL | SHIFT], [34, CONTROL | SHIFT],
        ...[49, 50, 51, 52, 53, 54, 55, 56, 57, 97, 98, 99, 100, 101, 102, 103, 104, 105].flatMap((code) => [[code, CONTROL], [code, ALT]]),
        // History, downloads, bookmarks, view source, browsing data, saving and opening files.
        [72, CONTROL], [74, CONTROL], [79, CONTROL | SHIFT], [66, CONTROL | SHIFT], [68, CONTROL], [68, CONTROL | SHIFT],
        [85, CONTROL], [46, CONTROL | SHIFT], [83, CONTROL], [79, CONTROL],
        // Home page, search, the address bar, toolbars and panes, the browser's menus.
        [36, ALT], [172, 0], [170, 0], [171, 0], [76, CONTROL], [68, ALT], [75, CONTROL], [69, CONTROL],
        [117, 0], [117, SHIFT], [117, CONTROL], [121, 0], [70, ALT], [69, ALT],
        [84, ALT | SHIFT], [66, ALT | SHIFT], [65, ALT | SHIFT], [73, ALT | SHIFT], [77, CONTROL | SHIFT], [65, CONTROL | SHIFT],
        // Task manager, help, caret browsing, full screen.
        [27, SHIFT], [112, 0], [118, 0], [122, 0],
    ];

    const blocked = new Set();
    const block = (keys) => { for (const [code, modifiers] of keys) blocked.add(code * 8 + modifiers); };
    block(BROWSER_KEYS);
    if (!settings.browserAcceleratorKeys)
        block(WEB_VIEW_KEYS);
    if (!settings.zoomControl)
        block(ZOOM_KEYS);
    if (!settings.devTools)
        block(DEVELOPER_TOOLS_KEYS);

    // The browser's default goes; the page sees the event as it was, its own
    // preventDefault included.
    function keepFromBrowser(event) {
        call(preventDefault, event);
        let preventedByPage = false;
        defineProperty(event, "defaultPrevented", { get: () => preventedByPage, configurable: true });
        defineProperty(event, "returnValue", {
            get: () => !preventedByPage,
            set: (value) => { if (!value && event.cancelable) preventedByPage = true; },
            configurable: true,
        });
        defineProperty(event, "preventDefault", {
            value: function preventDefault() { if (event.cancelable) preventedByPage = true; },
            writable: true,
            configurable: true,
        });
    }

    const options = { capture: true, passive: false };
    call(addEventListener, globalThis, "keydown", (event) => {
        // The browser matches its keys without the meta key.
        if (event.metaKey)
            return;
        const modifiers = (event.ctrlKey ? CONTROL : 0) | (event.shiftKey ? SHIFT : 0) | (event.altKey ? ALT : 0);
        if (blocked.has(event.keyCode * 8 + modifiers))
            keepFromBrowser(event);
    }, options);

    // Ctrl with the wheel, and a touchpad's pinch, which arrives as one, zoom the page.
    if (!settings.wheelZoom) {
        call(addEventListener, globalThis, "wheel", (event) => {
            if (event.ctrlKey)
                keepFromBrowser(event);
        }, options);
    }

    if (!settings.defaultContextMenus)
        call(addEventListener, globalThis, "contextmenu", keepFromBrowser, options);

    // A link followed with Ctrl, Shift or the middle button opens in a new tab or a new
    // browser window; as with a link aimed at a new window, nothing opens.
    const followsLinkElsewhere = (event) => {
        if (event.button !== 1 && !event.ctrlKey && !event.shiftKey && !event.metaKey)
            return false;
        for (const node of call(composedPath, event)) {
            const name = typeof node.localName === "string" ? node.localName : "";
            if ((name === "a" || name === "area") && typeof node.hasAttribute === "function" && node.hasAttribute("href"))
                return true;
        }
        return false;
    };
    for (const type of ["click", "auxclick"]) {
        call(addEventListener, globalThis, type, (event) => {
            if (followsLinkElsewhere(event))
                keepFromBrowser(event);
        }, options);
    }
}
