import { test } from 'node:test';
import assert from 'node:assert/strict';

import { FakePage, INVOKE_KEY, bootstrapScripts, plain, settle, track } from './support/page.mjs';

const FALLBACK_WARNING = 'IPC custom protocol failed, Kesto will now use the postMessage interface instead';

function commandOf(request) {
  return decodeURIComponent(new URL(request.url).pathname.slice(1));
}

test('a call is a POST to the ipc scheme carrying its ids, the key and the page headers', () => {
  const page = new FakePage().install();
  page.run(`window.__KESTO_INTERNALS__.invoke('plugin:window|inner_size', { label: 'main' },
    { headers: { 'X-Extra': 'yes', 'content-type': 'text/html' } })`);
  assert.equal(page.requests.length, 1);
  const [request] = page.requests;
  const [callback, error] = plain(page.run('[...window.__KESTO_INTERNALS__.callbacks.keys()]'));

  assert.equal(request.url, 'http://ipc.localhost/plugin%3Awindow%7Cinner_size');
  assert.equal(request.init.method, 'POST');
  assert.equal(request.init.body, '{"label":"main"}');
  const headers = Object.fromEntries(request.headers.entries());
  assert.deepEqual(headers, {
    'content-type': 'application/json',
    'kesto-callback': String(callback),
    'kesto-error': String(error),
    'kesto-invoke-key': INVOKE_KEY,
    'x-extra': 'yes',
  });
});

test('convertFileSrc builds URLs on the custom schemes', () => {
  const cases = [
    { https: false, args: ['plugin:window|inner_size', 'ipc'], url: 'http://ipc.localhost/plugin%3Awindow%7Cinner_size' },
    { https: true, args: ['plugin:window|inner_size', 'ipc'], url: 'https://ipc.localhost/plugin%3Awindow%7Cinner_size' },
    { https: false, args: ['C:\\Users\\me\\a b#.png'], url: 'http://asset.localhost/C%3A%5CUsers%5Cme%5Ca%20b%23.png' },
  ];
  for (const { https, args, url } of cases) {
    const page = new FakePage().install({ https });
    assert.equal(page.run(`window.__KESTO_INTERNALS__.convertFileSrc(...${JSON.stringify(args)})`), url);
  }
});

test('payloads: binary values go as they are, everything else as JSON', () => {
  const cases = [
    { payload: '[1, 2, 3]', contentType: 'application/octet-stream', sameObject: true },
    { payload: 'new Uint8Array([1, 2]).buffer', contentType: 'application/octet-stream', sameObject: true },
    { payload: 'new Uint8Array([1, 2])', contentType: 'application/octet-stream', sameObject: true },
    { payload: 'new Float32Array(2)', contentType: 'application/octet-stream', sameObject: true },
    { payload: 'new DataView(new ArrayBuffer(4))', contentType: 'application/octet-stream', sameObject: true },
    { payload: 'undefined', contentType: 'application/json', body: '{}' },
    { payload: 'null', contentType: 'application/json', body: 'null' },
    { payload: "'text'", contentType: 'application/json', body: '"text"' },
    {
      payload: `({
        map: new Map([['a', 1], ['b', [2]]]),
        bytes: new Uint8Array([0, 255]),
        buffer: new Uint8Array([7, 8]).buffer,
        custom: { __KESTO_TO_IPC_KEY__: () => '__CHANNEL__:5' },
        nested: [{ deep: new Map([['x', null]]) }],
      })`,
      contentType: 'application/json',
      body: '{"map":{"a":1,"b":[2]},"bytes":[0,255],"buffer":[7,8],"custom":"__CHANNEL__:5","nested":[{"deep":{"x":null}}]}',
    },
  ];
  for (const { payload, contentType, sameObject, body } of cases) {
    const page = new FakePage().install();
    page.run(`window.payload = ${payload}; window.__KESTO_INTERNALS__.invoke('plugin:app|version', window.payload)`);
    const [request] = page.requests;
    assert.equal(request.headers.get('Content-Type'), contentType, payload);
    if (sameObject) {
      assert.equal(request.init.body, page.run('window.payload'), payload);
    } else {
      assert.equal(request.init.body, body, payload);
    }
  }
});

test('the answer header decides between resolving and rejecting', async () => {
  const cases = [
    { header: 'ok', fulfilled: true },
    { header: 'error', fulfilled: false },
    { header: 'OK', fulfilled: false },
    { header: undefined, fulfilled: false },
  ];
  for (const { header, fulfilled } of cases) {
    const page = new FakePage().install();
    const call = track(page.run("window.__KESTO_INTERNALS__.invoke('plugin:window|inner_size')"));
    const headers = { 'Content-Type': 'application/json' };
    if (header !== undefined) {
      headers['Kesto-Response'] = header;
    }
    page.respond(page.requests[0], { headers, body: '"Command inner_size not allowed by ACL"' });
    await settle();
    assert.equal(call.fulfilled, fulfilled, `Kesto-Response ${header}`);
    assert.equal(fulfilled ? call.value : call.reason, 'Command inner_size not allowed by ACL');
    assert.equal(page.run('window.__KESTO_INTERNALS__.callbacks.size'), 0);
  }
});

test('the answer body is read by its content type, cut at the first comma', async () => {
  const cases = [
    { contentType: 'application/json', body: '{"width":800}', value: { width: 800 } },
    { contentType: 'application/json, text/plain', body: '[1]', value: [1] },
    { contentType: 'text/plain', body: 'failed to acquire webview reference', value: 'failed to acquire webview reference' },
    { contentType: 'application/octet-stream', body: 'AB', bytes: [65, 66] },
    { contentType: 'text/plain;charset=UTF-8', body: 'C', bytes: [67] },
    { contentType: undefined, body: 'D', bytes: [68] },
  ];
  for (const { contentType, body, value, bytes } of cases) {
    const page = new FakePage().install();
    const call = track(page.run("window.__KESTO_INTERNALS__.invoke('plugin:image|rgba')"));
    const headers = { 'Kesto-Response': 'ok' };
    if (contentType !== undefined) {
      headers['Content-Type'] = contentType;
    }
    page.respond(page.requests[0], { headers, body });
    await settle();
    assert.equal(call.fulfilled, true, contentType);
    if (bytes) {
      assert.ok(call.value instanceof ArrayBuffer, `${contentType} gives an ArrayBuffer`);
      assert.deepEqual([...new Uint8Array(call.value)], bytes);
    } else {
      assert.deepEqual(plain(call.value), value, contentType);
    }
  }
});

test('two calls in flight settle independently and each removes only its own ids', async () => {
  const page = new FakePage().install();
  const first = track(page.run("window.__KESTO_INTERNALS__.invoke('plugin:window|inner_size')"));
  const second = track(page.run("window.__KESTO_INTERNALS__.invoke('plugin:window|outer_size')"));
  const ids = (request) => [Number(request.headers.get('Kesto-Callback')), Number(request.headers.get('Kesto-Error'))];
  const [firstRequest, secondRequest] = page.requests;
  const liveIds = () => plain(page.run('[...window.__KESTO_INTERNALS__.callbacks.keys()]')).sort((a, b) => a - b);
  assert.equal(new Set([...ids(firstRequest), ...ids(secondRequest)]).size, 4);

  page.answerOk(secondRequest, { width: 2 });
  await settle();
  assert.equal(first.settled, false);
  assert.deepEqual(plain(second.value), { width: 2 });
  assert.deepEqual(liveIds(), ids(firstRequest).sort((a, b) => a - b));

  page.respond(firstRequest, { headers: { 'Kesto-Response': 'error', 'Content-Type': 'application/json' }, body: '"boom"' });
  await settle();
  assert.equal(first.reason, 'boom');
  assert.deepEqual(liveIds(), []);
});

test('calls made before ipc exists wait and then leave in order', () => {
  const page = new FakePage();
  const scripts = bootstrapScripts();
  const parts = scripts.coreBundleParts;
  page.run(scripts.nativeMessageBridge);
  for (const script of scripts.initializationScripts.slice(0, 3)) {
    page.run(script);
  }
  page.run(parts.pattern);
  page.run(parts.core);
  page.run("window.__KESTO_INTERNALS__.invoke('plugin:app|name')");
  page.run("window.__KESTO_INTERNALS__.invoke('plugin:app|version')");
  page.advance(200);
  assert.equal(page.requests.length, 0);

  page.run(parts.ipc);
  // A call made after ipc appeared but before the queue left still goes behind the queue.
  page.run("window.__KESTO_INTERNALS__.invoke('plugin:app|identifier')");
  assert.equal(page.requests.length, 0);
  page.advance(49);
  assert.equal(page.requests.length, 0);
  page.advance(1);
  assert.deepEqual(page.requests.map(commandOf), ['plugin:app|name', 'plugin:app|version', 'plugin:app|identifier']);

  page.run("window.__KESTO_INTERNALS__.invoke('plugin:app|default_window_icon')");
  assert.equal(page.requests.length, 4);
  assert.equal(page.timers.length, 0);
});

test('after a failed request the document switches to the message channel for good', async () => {
  const failures = [
    { name: 'fetch rejects', fail: (page, request) => request.reject(new Error('network')) },
    {
      name: 'JSON body that does not parse',
      fail: (page, request) =>
        page.respond(request, { headers: { 'Kesto-Response': 'ok', 'Content-Type': 'application/json' }, body: '{' }),
    },
  ];
  for (const { name, fail } of failures) {
    const page = new FakePage().install();
    const call = track(page.run(`window.__KESTO_INTERNALS__.invoke('plugin:window|inner_size', { a: 1 },
      { headers: { 'X-Extra': 'yes' } })`));
    const [callback, error] = plain(page.run('[...window.__KESTO_INTERNALS__.callbacks.keys()]'));
    fail(page, page.requests[0]);
    await settle();

    assert.equal(page.warnings.length, 1, name);
    assert.equal(page.warnings[0][0], FALLBACK_WARNING, name);
    assert.ok(page.warnings[0][1], `${name}: the warning carries the error`);
    assert.equal(page.posted.length, 1, name);
    // Key order is part of the message.
    assert.equal(
      page.posted[0],
      JSON.stringify({
        cmd: 'plugin:window|inner_size',
        callback,
        error,
        options: { headers: { 'X-Extra': 'yes' }, customProtocolIpcBlocked: true },
        payload: { a: 1 },
        __KESTO_INVOKE_KEY__: INVOKE_KEY,
      }),
      name
    );

    // The answer now comes back as an evaluated script.
    page.run(`window.__KESTO_INTERNALS__.runCallback(${callback}, { width: 1 })`);
    await settle();
    assert.deepEqual(plain(call.value), { width: 1 });

    page.run("window.__KESTO_INTERNALS__.invoke('plugin:window|outer_size', new Uint8Array([1, 2]))");
    assert.equal(page.requests.length, 1, `${name}: no second request`);
    const second = JSON.parse(page.posted[1]);
    assert.equal(second.cmd, 'plugin:window|outer_size');
    assert.deepEqual(second.options, { customProtocolIpcBlocked: true });
    assert.deepEqual(second.payload, [1, 2]);
  }
});

test('an answer for an unknown callback warns instead of throwing', () => {
  const page = new FakePage().install();
  page.run('window.__KESTO_INTERNALS__.runCallback(123, null)');
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0][0], /^\[KESTO\] Couldn't find callback id 123/);
});

test('transformCallback: an id still in use is not given out again', () => {
  const page = new FakePage().install();
  page.run(`
    window.seen = [];
    window.firstId = window.__KESTO_INTERNALS__.transformCallback((data) => window.seen.push(['first', data]), true);
  `);
  // Every value of the next draws from the random source is the id in use, for more than
  // one draw's worth, then others come.
  page.run('for (let i = 0; i < 63; i += 1) window.__KESTO_INTERNALS__.unregisterCallback(window.__KESTO_INTERNALS__.transformCallback(() => {}))');
  page.repeatedRandom = { value: page.run('window.firstId'), count: 100 };
  page.run("window.secondId = window.__KESTO_INTERNALS__.transformCallback((data) => window.seen.push(['second', data]), true)");
  assert.notEqual(page.run('window.secondId'), page.run('window.firstId'));
  assert.equal(page.repeatedRandom.count, 0);
  page.run('window.__KESTO_INTERNALS__.runCallback(window.secondId, 2)');
  page.run('window.__KESTO_INTERNALS__.runCallback(window.firstId, 1)');
  assert.deepEqual(plain(page.run('window.seen')), [['second', 2], ['first', 1]]);
  assert.equal(page.warnings.length, 0);
});

test('transformCallback: ids come from the random source, many to a draw', () => {
  const page = new FakePage().install();
  const ids = page.run('Array.from({ length: 200 }, () => window.__KESTO_INTERNALS__.transformCallback(() => {}))');
  assert.equal(new Set(ids).size, 200);
  assert.deepEqual(plain(ids).slice(0, 3), [1, 2, 3]);
  assert.equal(page.randomDraws, 4);
});

test('transformCallback: once-callbacks remove themselves, others stay', () => {
  const page = new FakePage().install();
  page.run(`
    window.seen = [];
    window.onceId = window.__KESTO_INTERNALS__.transformCallback((data) => window.seen.push(['once', data]), true);
    window.keptId = window.__KESTO_INTERNALS__.transformCallback((data) => { window.seen.push(['kept', data]); return 'result'; });
    window.emptyId = window.__KESTO_INTERNALS__.transformCallback(undefined, true);
  `);
  assert.equal(page.run('window.__KESTO_INTERNALS__.runCallback(window.keptId, 1)'), 'result');
  page.run('window.__KESTO_INTERNALS__.runCallback(window.keptId, 2)');
  page.run('window.__KESTO_INTERNALS__.runCallback(window.onceId, 3)');
  page.run('window.__KESTO_INTERNALS__.runCallback(window.onceId, 4)');
  page.run('window.__KESTO_INTERNALS__.runCallback(window.emptyId, 5)');
  assert.deepEqual(plain(page.run('window.seen')), [['kept', 1], ['kept', 2], ['once', 3]]);
  assert.equal(page.warnings.length, 1);
  assert.deepEqual(plain(page.run('[...window.__KESTO_INTERNALS__.callbacks.keys()]')), [page.run('window.keptId')]);
});
