import { test } from 'node:test';
import assert from 'node:assert/strict';

import { FakePage, plain, settle, tool, track } from './support/page.mjs';

function pageWithCallback() {
  const page = new FakePage().install();
  page.run('window.received = [];');
  const id = page.run('window.__KESTO_INTERNALS__.transformCallback((data) => window.received.push(data))');
  return { page, id };
}

test('answers reach the callback with the value intact, literal or through JSON.parse', () => {
  // Quotes, backslashes, a line separator and non-ASCII letters, in the page's value.
  const tricky = `it's a \\"quoted\\" back\\\\slash ' \\' \u2028 \\u2028 ünïcødé`;
  const values = [
    null,
    'short',
    [tricky],
    { text: tricky.repeat(400), list: Array.from({ length: 300 }, (_, i) => i) },
    [tricky.repeat(500)],
    tricky.repeat(500),
  ];
  for (const value of values) {
    const json = JSON.stringify(value);
    const { page, id } = pageWithCallback();
    const script = tool(['answer', id], json);
    assert.equal(script.includes('JSON.parse('), json.length > 10240 && /^[[{]/.test(json), json.slice(0, 40));
    page.run(script);
    assert.deepEqual(plain(page.run('window.received')), [value]);
  }
});

test('console.error carries a message with quotes and line breaks as it is', () => {
  const page = new FakePage().install();
  page.run(tool(['console-error', "expected ',' or '}' \"here\"\nnext line"]));
  assert.deepEqual(page.errors, [["expected ',' or '}' \"here\"\nnext line"]]);
});

test('inline channel messages carry their value and index', () => {
  const bytes = Buffer.from([0, 1, 254, 255]);
  const cases = [
    { index: 3, kind: 'json', body: '{"id":1}', expected: { message: { id: 1 }, index: 3 } },
    { index: 'none', kind: 'json', body: '[1,2]', expected: [1, 2] },
    { index: 0, kind: 'bytes', body: bytes, expectedBytes: [0, 1, 254, 255], wrapped: true },
    { index: 'none', kind: 'bytes', body: bytes, expectedBytes: [0, 1, 254, 255], wrapped: false },
  ];
  for (const { index, kind, body, expected, expectedBytes, wrapped } of cases) {
    const { page, id } = pageWithCallback();
    page.run(tool(['channel', id, index, kind, 0], body));
    const [received] = page.run('window.received');
    const label = `${kind} with index ${index}`;
    if (expectedBytes) {
      const buffer = wrapped ? received.message : received;
      assert.equal(Object.prototype.toString.call(buffer), '[object ArrayBuffer]', label);
      assert.deepEqual([...new Uint8Array(buffer)], expectedBytes, label);
      if (wrapped) {
        assert.equal(received.index, index, label);
      }
    } else {
      assert.deepEqual(plain(received), expected, label);
    }
  }
});

test('a stored channel body is fetched with its data id and handed on with the index', async () => {
  const { page, id } = pageWithCallback();
  page.run(tool(['channel', id, 6, 'json', 41], JSON.stringify(['x'.repeat(9000)])));
  assert.equal(page.requests.length, 1);
  const [request] = page.requests;
  assert.equal(request.url, 'http://ipc.localhost/plugin%3A__KESTO_CHANNEL__%7Cfetch');
  assert.equal(request.headers.get('Kesto-Channel-Id'), '41');
  assert.equal(request.init.body, 'null');

  page.answerOk(request, ['stored']);
  await settle();
  assert.deepEqual(plain(page.run('window.received')), [{ message: ['stored'], index: 6 }]);
});

test('a failed fetch of a stored body goes to console.error', async () => {
  const { page, id } = pageWithCallback();
  page.run(tool(['channel', id, 'none', 'bytes', 2], Buffer.alloc(2048)));
  page.respond(page.requests[0], { headers: { 'Kesto-Response': 'error', 'Content-Type': 'application/json' }, body: '"data not found"' });
  await settle();
  assert.deepEqual(page.errors, [['data not found']]);
  assert.deepEqual(plain(page.run('window.received')), []);
});

test('the end message tells the channel no more messages come', () => {
  const { page, id } = pageWithCallback();
  page.run(tool(['channel-end', id, 9]));
  assert.deepEqual(plain(page.run('window.received')), [{ end: true, index: 9 }]);
});

test('answers evaluated through the message channel settle the pending call', async () => {
  const page = new FakePage().install();
  const call = track(page.run("window.__KESTO_INTERNALS__.invoke('plugin:window|inner_size')"));
  const error = Number(page.requests[0].headers.get('Kesto-Error'));
  page.run(tool(['answer', error], '"Command inner_size not allowed by ACL"'));
  await settle();
  assert.equal(call.reason, 'Command inner_size not allowed by ACL');
});
