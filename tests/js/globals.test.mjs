import { test } from 'node:test';
import assert from 'node:assert/strict';

import { FakePage, INVOKE_KEY, bootstrapScripts, plain } from './support/page.mjs';

// Every global and member the scripts define, as [owner expression, property name].
const DEFINED = [
  ['window', 'ipc'],
  ['window', 'isKesto'],
  ['window', '__KESTO_INTERNALS__'],
  ['window', '__internal_unstable_listeners_function_id__'],
  ['window', '__KESTO_EVENT_PLUGIN_INTERNALS__'],
  ['window.__KESTO_INTERNALS__', 'postMessage'],
  ['window.__KESTO_INTERNALS__', 'metadata'],
  ['window.__KESTO_INTERNALS__', '__KESTO_PATTERN__'],
  ['window.__KESTO_INTERNALS__', 'ipc'],
  ['window.__KESTO_INTERNALS__', 'convertFileSrc'],
  ['window.__KESTO_INTERNALS__', 'transformCallback'],
  ['window.__KESTO_INTERNALS__', 'unregisterCallback'],
  ['window.__KESTO_INTERNALS__', 'runCallback'],
  ['window.__KESTO_INTERNALS__', 'callbacks'],
  ['window.__KESTO_INTERNALS__', 'invoke'],
  ['window.__KESTO_INTERNALS__.plugins', 'path'],
];

test('every defined global and member is read-only, hidden from enumeration and fixed', () => {
  const page = new FakePage().install();
  for (const [owner, name] of DEFINED) {
    const descriptor = page.run(`Object.getOwnPropertyDescriptor(${owner}, ${JSON.stringify(name)})`);
    assert.ok(descriptor, `${owner}.${name} is defined`);
    assert.equal(descriptor.writable, false, `${owner}.${name} writable`);
    assert.equal(descriptor.enumerable, false, `${owner}.${name} enumerable`);
    assert.equal(descriptor.configurable, false, `${owner}.${name} configurable`);
  }
});

// Errors thrown in the page are of the page's TypeError, not this one.
const isTypeError = (error) => error.name === 'TypeError';

test('page scripts cannot replace, delete or redefine the globals', () => {
  const page = new FakePage().install();
  for (const [owner, name] of DEFINED) {
    const property = `${owner}[${JSON.stringify(name)}]`;
    const before = page.run(property);
    page.run(`try { ${property} = 'replaced' } catch (e) {}`);
    page.run(`try { delete ${property} } catch (e) {}`);
    assert.throws(() => page.run(`'use strict'; ${property} = 'replaced'`), isTypeError, property);
    assert.throws(() => page.run(`Object.defineProperty(${owner}, ${JSON.stringify(name)}, { value: 1 })`), isTypeError, property);
    assert.equal(page.run(property), before, property);
  }
});

test('window.ipc is frozen and hands the text to the web view message channel', () => {
  const page = new FakePage().install();
  assert.equal(page.run('Object.isFrozen(window.ipc)'), true);
  assert.deepEqual(plain(page.run('Object.keys(window.ipc)')), ['postMessage']);
  page.run("window.ipc.postMessage('hello')");
  assert.deepEqual(page.posted, ['hello']);
});

test('the marker, pattern, metadata and plugin values', () => {
  const page = new FakePage().install({ windowLabel: 'main', webviewLabel: 'side:1' });
  assert.equal(page.run('window.isKesto'), true);
  assert.equal(page.run('Object.isExtensible(window.__KESTO_INTERNALS__)'), true);
  assert.deepEqual(plain(page.run('window.__KESTO_INTERNALS__.metadata')), {
    currentWindow: { label: 'main' },
    currentWebview: { label: 'side:1' },
  });
  assert.deepEqual(plain(page.run('window.__KESTO_INTERNALS__.__KESTO_PATTERN__')), { pattern: 'brownfield' });
  assert.equal(page.run('Object.isFrozen(window.__KESTO_INTERNALS__.__KESTO_PATTERN__)'), true);
  assert.equal(page.run('Object.isFrozen(window.__KESTO_INTERNALS__.ipc)'), true);
  assert.deepEqual(plain(page.run('window.__KESTO_INTERNALS__.plugins.path')), { sep: '\\', delimiter: ';' });
  assert.equal(page.run('typeof window.__KESTO_EVENT_PLUGIN_INTERNALS__.unregisterListener'), 'function');
});

test('the invoke key is in no global the page can read', () => {
  const page = new FakePage().install();
  const found = page.run(`(() => {
    const seen = new Set();
    const holders = [];
    const visit = (value, path) => {
      if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value)) return;
      seen.add(value);
      for (const name of Reflect.ownKeys(value)) {
        const descriptor = Object.getOwnPropertyDescriptor(value, name);
        if (!('value' in descriptor)) continue;
        if (typeof descriptor.value === 'string' && descriptor.value.includes(${JSON.stringify(INVOKE_KEY)})) holders.push(path + '.' + String(name));
        visit(descriptor.value, path + '.' + String(name));
      }
    };
    visit(window, 'window');
    return holders;
  })()`);
  assert.deepEqual(plain(found), []);
});

test('an internals object that exists already keeps its identity and gains the members', () => {
  const page = new FakePage();
  page.run('window.__KESTO_INTERNALS__ = { own: 1 }; window.existing = window.__KESTO_INTERNALS__;');
  page.install();
  assert.equal(page.run('window.__KESTO_INTERNALS__ === window.existing'), true);
  assert.equal(page.run('window.__KESTO_INTERNALS__.own'), 1);
  for (const name of ['postMessage', 'metadata', 'ipc', 'invoke', 'runCallback', 'convertFileSrc']) {
    assert.equal(page.run(`${JSON.stringify(name)} in window.existing`), true, name);
  }
  assert.deepEqual(plain(page.run('window.existing.plugins.path')), { sep: '\\', delimiter: ';' });
});

test('Object.prototype is frozen only when the option asks for it', () => {
  for (const freeze of [false, true]) {
    const page = new FakePage().install({ freeze });
    assert.equal(page.run('Object.isFrozen(Object.prototype)'), freeze);
    // The bridge still works on a frozen prototype.
    page.run("window.__KESTO_INTERNALS__.invoke('plugin:app|version')");
    assert.equal(page.requests.length, 1);
  }
});

test('the rendered scripts are complete and run in every frame without a page around them', () => {
  const scripts = bootstrapScripts();
  assert.equal(scripts.initializationScripts.length, 7);
  for (const script of [scripts.nativeMessageBridge, ...scripts.initializationScripts]) {
    assert.doesNotMatch(script, /__TEMPLATE_|__RAW_/);
  }
  // A second document (a child frame, a reload) starts from nothing and gets it all again.
  new FakePage().install();
  new FakePage().install();
});
