// A document for the bootstrap scripts: a vm context with just enough of a browser window
// (fetch, Headers, crypto, timers, console, a message channel and a tiny DOM) to run them
// and watch what they send.
import vm from 'node:vm';
import { execFileSync } from 'node:child_process';

const TOOL = process.env.KESTO_BRIDGE_SCRIPTS;
if (!TOOL) {
  throw new Error('KESTO_BRIDGE_SCRIPTS must name the kesto_bridge_scripts program');
}

export const INVOKE_KEY = 'Hq-9x.Zq$!w:Tr2&*+<>';

// Runs the script tool: it prints what the native side would install or evaluate.
export function tool(args, input = '') {
  return execFileSync(TOOL, args.map(String), { input, encoding: 'utf8', maxBuffer: 64 << 20 });
}

const bootstrapCache = new Map();

export function bootstrapScripts({ https = false, freeze = false, windowLabel = 'main', webviewLabel = 'main' } = {}) {
  const args = ['bootstrap', INVOKE_KEY, windowLabel, webviewLabel, https ? 'https' : 'http', freeze ? 'freeze' : 'no-freeze'];
  const cacheKey = args.join('\n');
  if (!bootstrapCache.has(cacheKey)) {
    bootstrapCache.set(cacheKey, JSON.parse(tool(args)));
  }
  return bootstrapCache.get(cacheKey);
}

// Values built in the page have the page's prototypes; compare them as plain data.
export function plain(value) {
  return JSON.parse(JSON.stringify(value));
}

class Element {
  constructor(tagName, attributes = {}) {
    this.tagName = tagName;
    this.attributes = new Map(Object.entries(attributes));
  }

  getAttribute(name) {
    return this.attributes.has(name) ? this.attributes.get(name) : null;
  }

  hasAttribute(name) {
    return this.attributes.has(name);
  }
}

export class HTMLElement extends Element {}

// Stands for elements that are not HTML elements, such as SVG ones.
export class OtherElement extends Element {}

export class FakePage {
  constructor() {
    this.requests = [];
    this.posted = [];
    this.warnings = [];
    this.errors = [];
    this.documentListeners = [];
    this.now = 0;
    this.timers = [];
    this.nextRandom = 1;
    // The next values the random source gives, all the same, before it counts on again.
    this.repeatedRandom = { value: 0, count: 0 };
    this.randomDraws = 0;

    const page = this;
    const context = vm.createContext({
      chrome: { webview: { postMessage: (message) => page.posted.push(message) } },
      crypto: {
        getRandomValues(array) {
          page.randomDraws += 1;
          for (let i = 0; i < array.length; i += 1) {
            if (page.repeatedRandom.count > 0) {
              array[i] = page.repeatedRandom.value;
              page.repeatedRandom.count -= 1;
            } else {
              array[i] = page.nextRandom;
              page.nextRandom += 1;
            }
          }
          return array;
        },
      },
      fetch(url, init) {
        return new Promise((resolve, reject) => {
          // The headers as the engine reads them, whatever form the page gave them in.
          page.requests.push({ url, init, headers: new Headers(init.headers), resolve, reject });
        });
      },
      Headers,
      console: {
        log() {},
        warn: (...args) => page.warnings.push(args),
        error: (...args) => page.errors.push(args),
      },
      setTimeout(callback, delay = 0) {
        page.timers.push({ at: page.now + delay, callback });
      },
      HTMLElement,
      document: {
        addEventListener(type, listener) {
          page.documentListeners.push({ type, listener });
        },
      },
    });
    this.context = context;
    this.run('globalThis.window = globalThis;');
  }

  run(script) {
    return vm.runInContext(script, this.context);
  }

  // Installs the scripts the way the web view layer does, before any page script.
  install(options) {
    const scripts = bootstrapScripts(options);
    this.run(scripts.nativeMessageBridge);
    for (const script of scripts.initializationScripts) {
      this.run(script);
    }
    return this;
  }

  get internals() {
    return this.run('window.__KESTO_INTERNALS__');
  }

  // Answers one fetch made by the page.
  respond(request, { status = 200, headers = {}, body = '' } = {}) {
    request.resolve(new Response(body, { status, headers }));
  }

  answerOk(request, value) {
    this.respond(request, {
      headers: { 'Kesto-Response': 'ok', 'Content-Type': 'application/json' },
      body: JSON.stringify(value),
    });
  }

  advance(milliseconds) {
    this.now += milliseconds;
    for (;;) {
      const due = this.timers.filter((timer) => timer.at <= this.now);
      if (due.length === 0) {
        return;
      }
      this.timers = this.timers.filter((timer) => !due.includes(timer));
      for (const timer of due) {
        timer.callback();
      }
    }
  }

  mousedown({ path, button = 0, detail = 1 }) {
    const event = {
      button,
      detail,
      defaultPrevented: false,
      propagationStopped: false,
      composedPath: () => path,
      preventDefault() {
        this.defaultPrevented = true;
      },
      stopImmediatePropagation() {
        this.propagationStopped = true;
      },
    };
    for (const { type, listener } of this.documentListeners) {
      if (type === 'mousedown') {
        listener(event);
      }
    }
    return event;
  }
}

// Lets every pending promise callback and I/O completion run.
export async function settle() {
  for (let i = 0; i < 5; i += 1) {
    await new Promise((resolve) => setImmediate(resolve));
  }
}

// Watches a page promise without letting a rejection go unhandled.
export function track(promise) {
  const state = { settled: false };
  promise.then(
    (value) => Object.assign(state, { settled: true, fulfilled: true, value }),
    (reason) => Object.assign(state, { settled: true, fulfilled: false, reason })
  );
  return state;
}
