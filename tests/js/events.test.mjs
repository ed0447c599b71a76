import { test } from 'node:test';
import assert from 'node:assert/strict';

import { FakePage, plain, tool } from './support/page.mjs';

// A page with listeners registered the way "plugin:event|listen" does it: the page makes a
// handler callback, the native side evaluates the register script.
function pageWithListeners(listeners) {
  const page = new FakePage().install();
  page.run('window.received = [];');
  for (const { event, eventId, target = { kind: 'Any' } } of listeners) {
    const handlerId = page.run(`window.__KESTO_INTERNALS__.transformCallback((data) =>
      window.received.push({ listener: ${eventId}, sameObject: data === window.lastEvent, data: JSON.parse(JSON.stringify(window.lastEvent = data)) }))`);
    page.run(tool(['register', event, eventId, JSON.stringify(target), handlerId]));
  }
  return page;
}

test('register records target and handler under the event name and id', () => {
  const page = pageWithListeners([{ event: 'kesto://resize', eventId: 4, target: { kind: 'Window', label: 'main' } }]);
  const record = page.run("window['__internal_unstable_listeners_object_id__']['kesto://resize']['4']");
  assert.deepEqual(plain(record.target), { kind: 'Window', label: 'main' });
  assert.equal(typeof record.handlerId, 'number');
  const descriptor = (owner, name) => plain(page.run(`Object.getOwnPropertyDescriptor(${owner}, ${JSON.stringify(name)})`));
  assert.deepEqual(
    { ...descriptor('window', '__internal_unstable_listeners_object_id__'), value: undefined },
    { writable: false, enumerable: false, configurable: false, value: undefined }
  );
  assert.equal(descriptor("window['__internal_unstable_listeners_object_id__']['kesto://resize']", '4').configurable, true);
  assert.equal(descriptor("window['__internal_unstable_listeners_object_id__']['kesto://resize']", '4').writable, false);
});

test('deliver passes each known id, in the given order, with one shared event object', () => {
  const page = pageWithListeners([
    { event: 'kesto://resize', eventId: 1 },
    { event: 'kesto://resize', eventId: 3 },
    { event: 'kesto://move', eventId: 2 },
  ]);
  page.run(tool(['deliver', 'kesto://resize', '{"width":800,"height":600}', 3, 99, 1, 2]));
  assert.deepEqual(plain(page.run('window.received')), [
    { listener: 3, sameObject: false, data: { event: 'kesto://resize', payload: { width: 800, height: 600 }, id: 3 } },
    { listener: 1, sameObject: true, data: { event: 'kesto://resize', payload: { width: 800, height: 600 }, id: 1 } },
  ]);
  assert.equal(page.warnings.length, 0);
});

test('deliver does nothing when the page has no registry or no listener for the name', () => {
  const fresh = new FakePage().install();
  fresh.run(tool(['deliver', 'kesto://focus', 'null', 1]));
  const other = pageWithListeners([{ event: 'kesto://blur', eventId: 1 }]);
  other.run(tool(['deliver', 'kesto://focus', 'null', 1]));
  other.run(tool(['deliver', 'constructor', 'null', 1]));
  assert.deepEqual(plain(other.run('window.received')), []);
  assert.equal(fresh.warnings.length + other.warnings.length, 0);
});

test('a listener whose callback is gone meets the missing-callback warning', () => {
  const page = pageWithListeners([{ event: 'kesto://blur', eventId: 7 }]);
  page.run("window.__EVENT__ = window['__internal_unstable_listeners_object_id__']['kesto://blur']['7'].handlerId");
  page.run('window.__KESTO_INTERNALS__.unregisterCallback(window.__EVENT__)');
  page.run(tool(['deliver', 'kesto://blur', 'null', 7]));
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0][0], /^\[KESTO\] Couldn't find callback id /);
});

test('listeners whose callbacks are gone meet one warning for the delivery, naming the first', () => {
  const page = pageWithListeners([
    { event: 'kesto://blur', eventId: 1 },
    { event: 'kesto://blur', eventId: 2 },
    { event: 'kesto://blur', eventId: 3 },
  ]);
  const handlerOf = (eventId) => page.run(`window['__internal_unstable_listeners_object_id__']['kesto://blur']['${eventId}'].handlerId`);
  const gone = [handlerOf(3), handlerOf(1)];
  for (const handlerId of gone) {
    page.run(`window.__KESTO_INTERNALS__.unregisterCallback(${handlerId})`);
  }
  page.run(tool(['deliver', 'kesto://blur', 'null', 3, 2, 1]));
  assert.deepEqual(plain(page.run('window.received.map((entry) => entry.listener)')), [2]);
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0][0], new RegExp(`^\\[KESTO\\] Couldn't find callback id ${gone[0]}\\.`));
});

test('unregisterListener drops the handler callback and leaves the record', () => {
  const page = pageWithListeners([
    { event: 'kesto://resize', eventId: 1 },
    { event: 'kesto://resize', eventId: 2 },
  ]);
  const handler = (id) => page.run(`window['__internal_unstable_listeners_object_id__']['kesto://resize']['${id}'].handlerId`);
  const [first, second] = [handler(1), handler(2)];

  page.run("window.__KESTO_EVENT_PLUGIN_INTERNALS__.unregisterListener('kesto://resize', 1)");
  assert.equal(page.run(`window.__KESTO_INTERNALS__.callbacks.has(${first})`), false);
  assert.equal(page.run(`window.__KESTO_INTERNALS__.callbacks.has(${second})`), true);
  assert.equal(handler(1), first);

  // Names or ids the page never registered are ignored.
  page.run("window.__KESTO_EVENT_PLUGIN_INTERNALS__.unregisterListener('kesto://move', 1)");
  page.run("window.__KESTO_EVENT_PLUGIN_INTERNALS__.unregisterListener('kesto://resize', 5)");
  new FakePage().install().run("window.__KESTO_EVENT_PLUGIN_INTERNALS__.unregisterListener('kesto://resize', 1)");
});
