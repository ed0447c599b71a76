import { test } from 'node:test';
import assert from 'node:assert/strict';

import { FakePage, INVOKE_KEY, settle } from './support/page.mjs';

// A page script, run after the bootstrap, that replaces every global and prototype member
// the transport could use with a spy that keeps what it is handed (arguments and `this`)
// in window.seen, and then calls through to what it replaced.
const SPIES = `(() => {
  const apply = Reflect.apply;
  const seen = [];
  window.seen = seen;
  window.recording = true;
  const construct = Reflect.construct;
  const hasInstance = Function.prototype[Symbol.hasInstance];
  // No spreading in here: the array iterator is one of the spied members.
  const keep = (value) => { if (window.recording) seen.push(value); };
  const spy = (original) => function (...args) {
    keep(this);
    for (let i = 0; i < args.length; i++) keep(args[i]);
    return new.target ? construct(original, args, new.target) : apply(original, this, args);
  };
  const replace = (owner, name) => {
    const descriptor = Object.getOwnPropertyDescriptor(owner, name);
    const spied = spy(descriptor.value);
    spied.prototype = descriptor.value.prototype;
    Object.defineProperty(owner, name, { ...descriptor, value: spied });
  };
  for (const name of ['set', 'append', 'entries', Symbol.iterator])
    replace(window.Headers.prototype, name);
  replace(window, 'fetch');
  replace(window, 'Headers');
  replace(JSON, 'stringify');
  for (const name of ['call', 'apply', 'bind'])
    replace(Function.prototype, name);
  replace(Reflect, 'apply');
  for (const name of ['slice', 'concat', 'toString'])
    replace(String.prototype, name);
  replace(Array.prototype, Symbol.iterator);
  replace(Array, 'isArray');
  replace(ArrayBuffer, 'isView');
  for (const constructor of [ArrayBuffer, Map, Uint8Array, Object]) {
    Object.defineProperty(constructor, Symbol.hasInstance, {
      value(value) { keep(value); return apply(hasInstance, this, [value]); },
    });
  }
  // Getters and toJSON that any ordinary object inherits.
  for (const name of ['headers', 'body', 'method', 'signal', 'mode', 'credentials', 'window', 'keepalive', 'priority']) {
    Object.defineProperty(Object.prototype, name, {
      get() { keep(this); return undefined; },
      configurable: true,
    });
  }
  Object.prototype.toJSON = function () { keep(this); return this; };
  window.chrome = { webview: { postMessage: keep } };
})()`;

// Whether the key is anywhere in what the spies kept: in a string, or in an object's own
// values and names, a few levels down.
function holdsKey(values) {
  const visited = new Set();
  const visit = (value, depth) => {
    if (typeof value === 'string') return value.includes(INVOKE_KEY);
    if ((typeof value !== 'object' && typeof value !== 'function') || value === null) return false;
    if (visited.has(value) || depth > 6) return false;
    visited.add(value);
    for (const name of Reflect.ownKeys(value)) {
      if (typeof name === 'string' && name.includes(INVOKE_KEY)) return true;
      const descriptor = Reflect.getOwnPropertyDescriptor(value, name);
      if (descriptor && 'value' in descriptor && visit(descriptor.value, depth + 1)) return true;
    }
    return false;
  };
  return values.some((value) => visit(value, 0));
}

test('a page that replaces globals after the bootstrap never sees the key, on either path', async () => {
  const page = new FakePage().install();
  page.run(SPIES);
  page.run(`window.__KESTO_INTERNALS__.invoke('plugin:path|join', { paths: ['a', new Map([['b', 1]])] },
    { headers: { 'X-Extra': 'yes' } })`);
  assert.equal(page.requests.length, 1);
  const [request] = page.requests;
  // The key did leave, in the request the engine sees, with the page's header beside it.
  assert.equal(request.headers.get('Kesto-Invoke-Key'), INVOKE_KEY);
  assert.equal(request.headers.get('X-Extra'), 'yes');
  assert.equal(request.headers.get('Content-Type'), 'application/json');

  // The custom scheme fails: the call goes again on the message channel, and so does the next.
  request.reject(new Error('network'));
  await settle();
  page.run("window.__KESTO_INTERNALS__.invoke('plugin:app|version', [1, 2])");
  assert.equal(page.posted.length, 2);
  const messages = page.posted.map((text) => JSON.parse(text));
  assert.deepEqual(messages.map((message) => [message.cmd, message.__KESTO_INVOKE_KEY__]), [
    ['plugin:path|join', INVOKE_KEY],
    ['plugin:app|version', INVOKE_KEY],
  ]);
  assert.deepEqual(messages[0].payload, { paths: ['a', { b: 1 }] });
  assert.deepEqual(messages[0].options, { headers: { 'X-Extra': 'yes' }, customProtocolIpcBlocked: true });
  assert.deepEqual(messages[1].payload, [1, 2]);

  page.run('window.recording = false');
  const seen = page.run('window.seen');
  assert.ok(seen.length > 0, 'the spies were reached');
  assert.equal(holdsKey(seen), false);
});
