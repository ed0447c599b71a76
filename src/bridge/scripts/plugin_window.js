// Rendered in for platform-dependent behaviour; the rules below are the same everywhere.
const osName = __TEMPLATE_os_name__;
const dragRegionAttribute = 'data-kesto-drag-region';

const clickableTags = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
const clickableRoles = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'];

// Controls inside a drag region keep their own mouse behaviour.
function isClickable(element) {
  if (clickableTags.includes(element.tagName)) {
    return true;
  }
  const contentEditable = element.getAttribute('contenteditable');
  if (contentEditable !== null && contentEditable !== 'false') {
    return true;
  }
  const tabIndex = element.getAttribute('tabindex');
  if (tabIndex !== null && tabIndex !== '-1') {
    return true;
  }
  return clickableRoles.includes(element.getAttribute('role'));
}

// The first element on the path, from the target outwards, that says yes or no decides.
function isDragRegion(path) {
  const target = path[0];
  for (const element of path) {
    if (!(element instanceof HTMLElement)) {
      continue;
    }
    const value = element.getAttribute(dragRegionAttribute);
    if (value === null) {
      if (isClickable(element)) {
        return false;
      }
      continue;
    }
    if (value === 'false') {
      return false;
    }
    if (value === 'deep') {
      return true;
    }
    if (value === '' || value === 'true') {
      return element === target;
    }
  }
  return false;
}

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) {
    return;
  }
  if (!isDragRegion(event.composedPath())) {
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  const cmd =
    event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
  window.__KESTO_INTERNALS__.invoke(cmd);
});
