import { test } from 'node:test';
import assert from 'node:assert/strict';

import { FakePage, HTMLElement, OtherElement } from './support/page.mjs';

const START_DRAGGING = 'plugin:window|start_dragging';
const TOGGLE_MAXIMIZE = 'plugin:window|internal_toggle_maximize';

const region = (value, tag = 'DIV', attributes = {}) => new HTMLElement(tag, { 'data-kesto-drag-region': value, ...attributes });
const plainElement = (tag = 'DIV', attributes = {}) => new HTMLElement(tag, attributes);

function commandOf(request) {
  return decodeURIComponent(new URL(request.url).pathname.slice(1));
}

// Each path lists the target first, then its ancestors; the document and window at the end
// are not HTML elements and are skipped.
const CASES = [
  { name: 'target marked with an empty value', path: [region('')], drags: true },
  { name: 'target marked "true"', path: [region('true')], drags: true },
  { name: 'child of an element marked with an empty value', path: [plainElement('SPAN'), region('')], drags: false },
  { name: 'child of an element marked "true"', path: [plainElement('SPAN'), region('true')], drags: false },
  { name: 'child of an element marked "deep"', path: [plainElement('SPAN'), plainElement('P'), region('deep')], drags: true },
  { name: 'target marked "false" inside "deep"', path: [region('false'), region('deep')], drags: false },
  { name: 'unknown value keeps walking', path: [region('maybe'), region('deep')], drags: true },
  { name: 'no region at all', path: [plainElement('SPAN'), plainElement('BODY')], drags: false },
  { name: 'button inside "deep"', path: [plainElement('BUTTON'), region('deep')], drags: false },
  { name: 'button that is itself marked', path: [region('', 'BUTTON')], drags: true },
  { name: 'span inside a button inside "deep"', path: [plainElement('SPAN'), plainElement('BUTTON'), region('deep')], drags: false },
  ...['A', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'].map((tag) => ({
    name: `${tag} inside "deep"`,
    path: [plainElement(tag), region('deep')],
    drags: false,
  })),
  { name: 'contenteditable inside "deep"', path: [plainElement('DIV', { contenteditable: '' }), region('deep')], drags: false },
  { name: 'contenteditable="true" inside "deep"', path: [plainElement('DIV', { contenteditable: 'true' }), region('deep')], drags: false },
  { name: 'contenteditable="false" inside "deep"', path: [plainElement('DIV', { contenteditable: 'false' }), region('deep')], drags: true },
  { name: 'tabindex="0" inside "deep"', path: [plainElement('DIV', { tabindex: '0' }), region('deep')], drags: false },
  { name: 'tabindex="-1" inside "deep"', path: [plainElement('DIV', { tabindex: '-1' }), region('deep')], drags: true },
  ...['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'].map((role) => ({
    name: `role="${role}" inside "deep"`,
    path: [plainElement('DIV', { role }), region('deep')],
    drags: false,
  })),
  { name: 'role="presentation" inside "deep"', path: [plainElement('DIV', { role: 'presentation' }), region('deep')], drags: true },
  { name: 'non-HTML target inside "deep"', path: [new OtherElement('svg'), region('deep')], drags: true },
  { name: 'non-HTML target inside an empty-valued region', path: [new OtherElement('svg'), region('')], drags: false },
  { name: 'non-HTML element marked "deep" is ignored', path: [plainElement('SPAN'), new OtherElement('g', { 'data-kesto-drag-region': 'deep' })], drags: false },
];

test('which mousedowns start a drag', () => {
  for (const { name, path, drags } of CASES) {
    const page = new FakePage().install();
    const event = page.mousedown({ path: [...path, page.run('document'), page.run('window')] });
    assert.equal(page.requests.length, drags ? 1 : 0, name);
    assert.equal(event.defaultPrevented, drags, `${name}: preventDefault`);
    assert.equal(event.propagationStopped, drags, `${name}: stopImmediatePropagation`);
    if (drags) {
      assert.equal(commandOf(page.requests[0]), START_DRAGGING, name);
      assert.equal(page.requests[0].init.body, '{}', `${name}: no payload`);
    }
  }
});

test('button and click count choose between dragging and toggling maximisation', () => {
  const cases = [
    { button: 0, detail: 1, command: START_DRAGGING },
    { button: 0, detail: 2, command: TOGGLE_MAXIMIZE },
    { button: 0, detail: 3, command: null },
    { button: 0, detail: 0, command: null },
    { button: 1, detail: 1, command: null },
    { button: 2, detail: 2, command: null },
  ];
  for (const { button, detail, command } of cases) {
    const page = new FakePage().install();
    const event = page.mousedown({ path: [region('deep')], button, detail });
    const label = `button ${button}, detail ${detail}`;
    assert.deepEqual(page.requests.map(commandOf), command ? [command] : [], label);
    assert.equal(event.defaultPrevented, command !== null, label);
  }
});
