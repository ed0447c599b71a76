import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const SCRIPT = readFileSync(new URL('../../src/shell/webview/chromium/ApplicationInput.js', import.meta.url), 'utf8');

// A window with just events: listeners run in the order added, and each event remembers
// whether its default was prevented, which is what the browser reads after the page.
const WINDOW = `
  const listeners = new Map();
  globalThis.EventTarget = class EventTarget {
    addEventListener(type, listener) {
      if (!listeners.has(type)) listeners.set(type, []);
      listeners.get(type).push(listener);
    }
  };
  globalThis.Event = class Event {
    constructor(type, init = {}) {
      Object.assign(this, { button: 0, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, keyCode: 0, path: [] }, init);
      this.type = type;
      this.cancelable = true;
      this.browserDefaultPrevented = false;
    }
    preventDefault() { this.browserDefaultPrevented = true; }
    get defaultPrevented() { return this.browserDefaultPrevented; }
    composedPath() { return this.path; }
  };
  globalThis.dispatch = (type, init, pageListener = () => {}) => {
    const event = new Event(type, init);
    for (const listener of listeners.get(type) ?? []) listener(event);
    const seenByPage = { defaultPrevented: event.defaultPrevented };
    pageListener(event);
    seenByPage.afterPage = event.defaultPrevented;
    return { browserPrevented: event.browserDefaultPrevented, seenByPage };
  };
  globalThis.link = { localName: 'a', hasAttribute: (name) => name === 'href' };
  globalThis.text = { localName: 'span', hasAttribute: () => false };
`;

const APPLICATION = { browserAcceleratorKeys: true, zoomControl: false, wheelZoom: false, devTools: false, defaultContextMenus: false };

function page(settings = APPLICATION) {
  const context = vm.createContext({});
  vm.runInContext(WINDOW, context);
  vm.runInContext(`(${SCRIPT})(${JSON.stringify(settings)});`, context);
  return context;
}

const key = (keyCode, modifiers = '') => ({
  keyCode,
  ctrlKey: modifiers.includes('ctrl'),
  shiftKey: modifiers.includes('shift'),
  altKey: modifiers.includes('alt'),
  metaKey: modifiers.includes('meta'),
});

// Keys named as a person presses them, and whether the browser may act on them in the
// program's own settings (accelerator keys on, zoom and developer tools off).
const KEYS = [
  // Browser windows, pages and tabs.
  ['Ctrl+N', key(78, 'ctrl'), false],
  ['Ctrl+Shift+N', key(78, 'ctrl shift'), false],
  ['Ctrl+T', key(84, 'ctrl'), false],
  ['Ctrl+Shift+T', key(84, 'ctrl shift'), false],
  ['Ctrl+U', key(85, 'ctrl'), false],
  ['Ctrl+H', key(72, 'ctrl'), false],
  ['Ctrl+J', key(74, 'ctrl'), false],
  ['Ctrl+Shift+O', key(79, 'ctrl shift'), false],
  ['Ctrl+Shift+Delete', key(46, 'ctrl shift'), false],
  ['Alt+Home', key(36, 'alt'), false],
  ['Ctrl+S', key(83, 'ctrl'), false],
  ['Ctrl+O', key(79, 'ctrl'), false],
  ['Ctrl+W', key(87, 'ctrl'), false],
  ['Ctrl+F4', key(115, 'ctrl'), false],
  ['Ctrl+Tab', key(9, 'ctrl'), false],
  ['Alt+2', key(50, 'alt'), false],
  ['F11', key(122), false],
  ['Shift+Escape', key(27, 'shift'), false],
  // Developer tools and zoom, off here.
  ['F12', key(123), false],
  ['Ctrl+Shift+I', key(73, 'ctrl shift'), false],
  ['Ctrl+Shift+J', key(74, 'ctrl shift'), false],
  ['Ctrl+Shift+C', key(67, 'ctrl shift'), false],
  ['Ctrl+=', key(187, 'ctrl'), false],
  ['Ctrl+Shift+= (plus)', key(187, 'ctrl shift'), false],
  ['Ctrl+-', key(189, 'ctrl'), false],
  ['Ctrl+0', key(48, 'ctrl'), false],
  ['Ctrl+numpad +', key(107, 'ctrl'), false],
  // What a web view offers.
  ['F5', key(116), true],
  ['Ctrl+R', key(82, 'ctrl'), true],
  ['Ctrl+Shift+R', key(82, 'ctrl shift'), true],
  ['Ctrl+F', key(70, 'ctrl'), true],
  ['F3', key(114), true],
  ['Ctrl+P', key(80, 'ctrl'), true],
  ['Alt+Left', key(37, 'alt'), true],
  ['Alt+Right', key(39, 'alt'), true],
  // Typing and editing are the page's.
  ['a', key(65), true],
  ['Ctrl+A', key(65, 'ctrl'), true],
  ['Ctrl+C', key(67, 'ctrl'), true],
  ['Ctrl+V', key(86, 'ctrl'), true],
  ['Ctrl+Shift+V', key(86, 'ctrl shift'), true],
  ['Ctrl+Z', key(90, 'ctrl'), true],
  ['Ctrl+Shift+Z', key(90, 'ctrl shift'), true],
  ['Ctrl+Left', key(37, 'ctrl'), true],
  ['Escape', key(27), true],
  ['2', key(50), true],
  // Other modifiers than the browser's own make another key.
  ['Ctrl+Alt+W', key(87, 'ctrl alt'), true],
  ['Meta+Ctrl+W', key(87, 'ctrl meta'), true],
];

test('the browser acts only on the keys a web view offers', () => {
  const window = page();
  for (const [name, init, browserActs] of KEYS) {
    const { browserPrevented } = window.dispatch('keydown', init);
    assert.equal(browserPrevented, !browserActs, name);
  }
});

test('the settings give back the web view keys, zoom and developer tools', () => {
  const cases = [
    { settings: { browserAcceleratorKeys: false }, name: 'F5', init: key(116), browserActs: false },
    { settings: { browserAcceleratorKeys: false }, name: 'Alt+Left', init: key(37, 'alt'), browserActs: false },
    { settings: { zoomControl: true }, name: 'Ctrl+=', init: key(187, 'ctrl'), browserActs: true },
    { settings: { devTools: true }, name: 'F12', init: key(123), browserActs: true },
    // A browser key stays kept from the browser whatever the settings.
    { settings: { devTools: true, zoomControl: true }, name: 'Ctrl+U', init: key(85, 'ctrl'), browserActs: false },
  ];
  for (const { settings, name, init, browserActs } of cases) {
    const { browserPrevented } = page({ ...APPLICATION, ...settings }).dispatch('keydown', init);
    assert.equal(browserPrevented, !browserActs, `${name} with ${JSON.stringify(settings)}`);
  }
});

test('the page sees a kept key as if nothing had been done to it', () => {
  const window = page();
  const untouched = window.dispatch('keydown', key(87, 'ctrl'));
  assert.deepEqual({ ...untouched.seenByPage }, { defaultPrevented: false, afterPage: false });
  // Its own preventDefault shows, through both of the event's ways to ask.
  const prevented = window.dispatch('keydown', key(87, 'ctrl'), (event) => event.preventDefault());
  assert.deepEqual({ ...prevented.seenByPage }, { defaultPrevented: false, afterPage: true });
  assert.equal(prevented.browserPrevented, true);
  const returned = window.dispatch('keydown', key(87, 'ctrl'), (event) => { event.returnValue = false; });
  assert.equal(returned.seenByPage.afterPage, true);
});

test('Ctrl with the wheel, a pinch, zooms only where both zooms are allowed', () => {
  const wheel = { ctrlKey: true };
  assert.equal(page().dispatch('wheel', wheel).browserPrevented, true);
  assert.equal(page().dispatch('wheel', {}).browserPrevented, false, 'a plain wheel scrolls');
  assert.equal(page({ ...APPLICATION, zoomControl: true, wheelZoom: false }).dispatch('wheel', wheel).browserPrevented, true);
  assert.equal(page({ ...APPLICATION, zoomControl: true, wheelZoom: true }).dispatch('wheel', wheel).browserPrevented, false);
});

test('the default context menu follows its setting; the page still gets the event', () => {
  const off = page().dispatch('contextmenu', {});
  assert.equal(off.browserPrevented, true);
  assert.equal(off.seenByPage.defaultPrevented, false);
  assert.equal(page({ ...APPLICATION, defaultContextMenus: true }).dispatch('contextmenu', {}).browserPrevented, false);
});

test('a link followed elsewhere (Ctrl, Shift, the middle button) opens nothing', () => {
  const window = page();
  const cases = [
    ['plain click on a link', 'click', { path: [window.link] }, false],
    ['Ctrl+click on a link', 'click', { ctrlKey: true, path: [window.text, window.link] }, true],
    ['Shift+click on a link', 'click', { shiftKey: true, path: [window.link] }, true],
    ['middle click on a link', 'auxclick', { button: 1, path: [window.text, window.link] }, true],
    ['Ctrl+click elsewhere', 'click', { ctrlKey: true, path: [window.text] }, false],
    ['middle click elsewhere', 'auxclick', { button: 1, path: [window.text] }, false],
  ];
  for (const [name, type, init, kept] of cases)
    assert.equal(window.dispatch(type, init).browserPrevented, kept, name);
});
