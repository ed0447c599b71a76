// The example front end: shows what the desktop program answers and sends, live.
'use strict';

const byId = (id) => document.getElementById(id);

// Each failed call is listed at the foot of the page, so that nothing fails unseen.
function reportProblem(what, error) {
  const item = document.createElement('li');
  item.textContent = `${what}: ${error}`;
  byId('problems').append(item);
  const count = byId('problems').children.length;
  byId('problems-summary').textContent = count === 1 ? '1 call failed:' : `${count} calls failed:`;
  document.body.dataset.problems = String(count);
}

async function attempt(what, action) {
  try {
    return await action();
  } catch (error) {
    reportProblem(what, error);
    return undefined;
  }
}

async function showFacts() {
  const [name, version, identifier, platform, multiple] = await Promise.all([
    bridge.invoke('plugin:app|name'),
    bridge.invoke('plugin:app|version'),
    bridge.invoke('plugin:app|identifier'),
    bridge.invoke('plugin:app|kesto_version'),
    bridge.invoke('plugin:app|supports_multiple_windows'),
  ]);
  byId('app-name').textContent = name;
  byId('app-version').textContent = version;
  byId('app-identifier').textContent = identifier;
  byId('platform-version').textContent = platform;
  byId('multiple-windows').textContent = multiple ? 'supported' : 'not supported';
}

// ^ The window: its values are read once, then follow the window's events.
const windowState = { maximized: false };

function showSize({ width, height }) {
  byId('window-size').textContent = `${width} × ${height} physical pixels`;
}

function showPosition({ x, y }) {
  byId('window-position').textContent = `${x}, ${y}`;
}

async function showState() {
  const label = bridge.windowLabel;
  const [maximized, minimized, focused, onTop] = await Promise.all([
    bridge.invoke('plugin:window|is_maximized', { label }),
    bridge.invoke('plugin:window|is_minimized', { label }),
    bridge.invoke('plugin:window|is_focused', { label }),
    bridge.invoke('plugin:window|is_always_on_top', { label }),
  ]);
  windowState.maximized = maximized;
  const words = [maximized ? 'maximized' : minimized ? 'minimized' : 'normal', focused ? 'focused' : 'in the background'];
  byId('window-state').textContent = words.join(', ');
  byId('window-on-top').textContent = onTop ? 'yes' : 'no';
  byId('maximize').textContent = maximized ? 'Restore' : 'Maximize';
}

async function followWindow() {
  const label = bridge.windowLabel;
  // Listening first: a change between the reads and the listening would be missed.
  const refreshState = () => attempt('window state', showState);
  await Promise.all([
    bridge.listen('kesto://resize', (payload) => {
      showSize(payload);
      refreshState();
    }),
    bridge.listen('kesto://move', showPosition),
    bridge.listen('kesto://focus', refreshState),
    bridge.listen('kesto://blur', refreshState),
    bridge.listen('kesto://scale-change', ({ scaleFactor, size: newSize }) => {
      byId('window-scale').textContent = `${scaleFactor} (${Math.round(96 * scaleFactor)} DPI)`;
      showSize(newSize);
    }),
  ]);
  const [size, position, scale] = await Promise.all([
    bridge.invoke('plugin:window|inner_size', { label }),
    bridge.invoke('plugin:window|outer_position', { label }),
    bridge.invoke('plugin:window|scale_factor', { label }),
  ]);
  showSize(size);
  showPosition(position);
  byId('window-scale').textContent = `${scale} (${Math.round(96 * scale)} DPI)`;
  await showState();

  byId('maximize').addEventListener('click', () =>
    attempt('maximize', () => bridge.invoke(windowState.maximized ? 'plugin:window|unmaximize' : 'plugin:window|maximize', { label }))
  );
  byId('minimize').addEventListener('click', () => attempt('minimize', () => bridge.invoke('plugin:window|minimize', { label })));
  byId('title-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const value = byId('title-input').value;
    attempt('set title', () => bridge.invoke('plugin:window|set_title', { label, value }));
  });
}

// ^ The menu bar: an Example menu whose items report here, and the usual Edit items.
async function buildMenu() {
  const texts = { 'say-hello': 'Say hello', 'compact': 'Compact layout' };
  const handler = bridge.menuHandler(async (id) => {
    const time = new Date().toLocaleTimeString();
    byId('menu-chosen').textContent = `${texts[id] || id} (${id}) at ${time}`;
    if (id === 'compact') {
      const checked = await attempt('menu state', () => bridge.invoke('plugin:menu|is_checked', { rid: compact }));
      document.body.classList.toggle('compact', checked === true);
    }
  });
  const [compact] = await bridge.invoke('plugin:menu|new', {
    kind: 'Check',
    handler,
    options: { id: 'compact', text: '&Compact layout', checked: false },
  });
  const [bar] = await bridge.invoke('plugin:menu|new', {
    kind: 'Menu',
    handler,
    options: {
      items: [
        {
          text: '&Example',
          items: [
            { id: 'say-hello', text: 'Say &hello', accelerator: 'Ctrl+Shift+H', handler },
            [compact, 'Check'],
            { item: 'Separator' },
            { item: 'SelectAll' },
            { item: 'Copy' },
          ],
        },
      ],
    },
  });
  await bridge.invoke('plugin:menu|set_as_window_menu', { rid: bar });
}

// ^ Folders of the program, by the codes of resolve_directory.
const FOLDERS = [
  ['App data', 14],
  ['App cache', 16],
  ['App logs', 17],
  ['Downloads', 7],
];

async function showFolders() {
  const list = byId('paths');
  for (const [name, directory] of FOLDERS) {
    const term = document.createElement('dt');
    term.textContent = name;
    const value = document.createElement('dd');
    value.textContent = await attempt(`folder ${name}`, () => bridge.invoke('plugin:path|resolve_directory', { directory }));
    list.append(term, value);
  }
}

// ^ Drops: the program tells the window where files are dragged and which are dropped.
async function followDrops() {
  const zone = byId('drop-zone');
  const at = ({ x, y }) => `${Math.round(x)}, ${Math.round(y)}`;
  await Promise.all([
    bridge.listen('kesto://drag-enter', ({ paths, position }) => {
      zone.classList.add('dragging');
      zone.textContent = `${paths.length} file(s) over the window at ${at(position)}`;
    }),
    bridge.listen('kesto://drag-over', ({ position }) => {
      zone.textContent = zone.textContent.replace(/at .*$/, `at ${at(position)}`);
    }),
    bridge.listen('kesto://drag-leave', () => {
      zone.classList.remove('dragging');
      zone.textContent = 'Drag files from a file manager onto this window.';
    }),
    bridge.listen('kesto://drag-drop', ({ paths, position }) => {
      zone.classList.remove('dragging');
      zone.textContent = `Dropped at ${at(position)}:`;
      const list = byId('dropped');
      list.replaceChildren(...paths.map((path) => {
        const item = document.createElement('li');
        item.textContent = path;
        return item;
      }));
    }),
  ]);
}

async function start() {
  if (!bridge.available) {
    byId('outside').hidden = false;
    return;
  }
  // The menu bar takes room from the window's content: the window is read after it is set.
  await attempt('menu', buildMenu);
  await Promise.all([
    attempt('program facts', showFacts),
    attempt('window', followWindow),
    attempt('folders', showFolders),
    attempt('drops', followDrops),
  ]);
  document.body.dataset.ready = 'true';
}

start();
