// A small W3C WebDriver client over the global fetch: just what the end-to-end tests use.
// https://www.w3.org/TR/webdriver2/

/** The key under which W3C drivers return an element reference. */
export const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

/** An error answered by the driver, with its W3C error code ("no such element", ...). */
export class WebDriverError extends Error {
  /**
   * @param {string} error W3C error code
   * @param {string} message the driver's message
   * @param {string} command method and path of the failed request
   */
  constructor(error, message, command) {
    super(`${command}: ${error}: ${message}`);
    this.name = "WebDriverError";
    this.error = error;
  }
}

/**
 * Sends one WebDriver command and returns the answer's `value`.
 * @param {string} base driver address, e.g. "http://127.0.0.1:4444"
 * @param {'GET' | 'POST' | 'DELETE'} method
 * @param {string} path
 * @param {unknown} [body]
 * @param {number} [timeoutMs] give up on the HTTP request after this long
 */
export async function request(base, method, path, body, timeoutMs = 60_000) {
  const command = `${method} ${path}`;
  let res;
  try {
    res = await fetch(base + path, {
      method,
      headers:
        body === undefined
          ? {}
          : { "content-type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (e) {
    if (e?.name === "TimeoutError") {
      throw new WebDriverError(
        "timeout",
        `no answer within ${timeoutMs} ms`,
        command,
      );
    }
    throw new WebDriverError(
      "unreachable",
      e?.cause?.message ?? e?.message ?? String(e),
      command,
    );
  }
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new WebDriverError(
      "invalid response",
      `HTTP ${res.status}: ${text.slice(0, 200)}`,
      command,
    );
  }
  const value = json?.value;
  // Errors come with a 4xx/5xx status; a script's result may itself hold an "error" key.
  if (!res.ok) {
    throw new WebDriverError(
      value?.error ?? `HTTP ${res.status}`,
      value?.message ?? text,
      command,
    );
  }
  return value;
}

/** One element of the page. */
export class Element {
  /**
   * @param {Session} session
   * @param {string} id
   */
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  /** The element as a script argument. */
  toJSON() {
    return { [ELEMENT_KEY]: this.id };
  }

  #cmd(method, path, body) {
    return this.session.command(method, `/element/${this.id}${path}`, body);
  }

  /** @param {string} css */
  async find(css) {
    return this.session.wrap(
      await this.#cmd("POST", "/element", {
        using: "css selector",
        value: css,
      }),
    );
  }

  /** @param {string} css */
  async findAll(css) {
    const found = await this.#cmd("POST", "/elements", {
      using: "css selector",
      value: css,
    });
    return found.map((ref) => this.session.wrap(ref));
  }

  async click() {
    await this.#cmd("POST", "/click", {});
  }

  async clear() {
    await this.#cmd("POST", "/clear", {});
  }

  /** Types `text` into the element (WebDriver key codes such as "\uE007" for Enter work). */
  async sendKeys(text) {
    await this.#cmd("POST", "/value", { text });
  }

  /** The rendered text, as the user sees it. */
  text() {
    return this.#cmd("GET", "/text");
  }

  /** @param {string} name a DOM property, e.g. "value", "disabled" */
  property(name) {
    return this.#cmd("GET", `/property/${encodeURIComponent(name)}`);
  }

  /** @param {string} name an HTML attribute; null when absent */
  attribute(name) {
    return this.#cmd("GET", `/attribute/${encodeURIComponent(name)}`);
  }

  /** @returns {Promise<boolean>} */
  enabled() {
    return this.#cmd("GET", "/enabled");
  }

  /** @returns {Promise<boolean>} */
  displayed() {
    return this.#cmd("GET", "/displayed");
  }
}

/** A WebDriver session: one application window under automation. */
export class Session {
  /**
   * @param {string} base driver address
   * @param {string} id session id
   * @param {Record<string, unknown>} capabilities what the driver granted
   */
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  /**
   * Starts a session.
   * @param {string} base driver address
   * @param {Record<string, unknown>} alwaysMatch requested capabilities
   * @param {number} [timeoutMs] how long starting the application may take
   */
  static async create(base, alwaysMatch, timeoutMs = 60_000) {
    const value = await request(
      base,
      "POST",
      "/session",
      { capabilities: { alwaysMatch } },
      timeoutMs,
    );
    return new Session(base, value.sessionId, value.capabilities);
  }

  /** Ends the session; the driver closes the application. */
  async delete() {
    await request(this.base, "DELETE", `/session/${this.id}`);
  }

  /**
   * One command within this session.
   * @param {'GET' | 'POST' | 'DELETE'} method
   * @param {string} path below /session/{id}
   * @param {unknown} [body]
   */
  command(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  /** @param {Record<string, string>} ref an element reference from the driver */
  wrap(ref) {
    const id = ref?.[ELEMENT_KEY];
    if (typeof id !== "string")
      throw new Error(`not an element reference: ${JSON.stringify(ref)}`);
    return new Element(this, id);
  }

  /** @param {string} url */
  async navigate(url) {
    await this.command("POST", "/url", { url });
  }

  /** @returns {Promise<string>} */
  url() {
    return this.command("GET", "/url");
  }

  /** @returns {Promise<string>} */
  title() {
    return this.command("GET", "/title");
  }

  /**
   * Sets the script, page-load and implicit-wait time-outs (milliseconds).
   * @param {{script?: number, pageLoad?: number, implicit?: number}} timeouts
   */
  async setTimeouts(timeouts) {
    await this.command("POST", "/timeouts", timeouts);
  }

  /**
   * The first element that matches; fails with "no such element" otherwise.
   * @param {string} css
   */
  async find(css) {
    return this.wrap(
      await this.command("POST", "/element", {
        using: "css selector",
        value: css,
      }),
    );
  }

  /**
   * All matching elements, in document order (possibly none).
   * @param {string} css
   */
  async findAll(css) {
    const found = await this.command("POST", "/elements", {
      using: "css selector",
      value: css,
    });
    return found.map((ref) => this.wrap(ref));
  }

  /**
   * Runs a function body in the page and returns its result. Element arguments are passed
   * as elements; returned elements come back as plain references (wrap them).
   * @param {string} script
   * @param {unknown[]} [args]
   */
  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  /**
   * Runs a function body whose last argument is a callback; resolves with what it is called with.
   * @param {string} script
   * @param {unknown[]} [args]
   */
  executeAsync(script, args = []) {
    return this.command("POST", "/execute/async", { script, args });
  }

  /**
   * The text of the open modal dialog (alert, confirm or prompt); fails with
   * "no such alert" while none is open.
   * @returns {Promise<string>}
   */
  alertText() {
    return this.command("GET", "/alert/text");
  }

  /** Presses OK in the open modal dialog. */
  async acceptAlert() {
    await this.command("POST", "/alert/accept", {});
  }

  /** Presses Cancel in the open modal dialog (OK for an alert). */
  async dismissAlert() {
    await this.command("POST", "/alert/dismiss", {});
  }

  /**
   * Types `text` into the open prompt dialog.
   * @param {string} text
   */
  async sendAlertText(text) {
    await this.command("POST", "/alert/text", { text });
  }

  /** The window's current content as PNG bytes. */
  async screenshotPng() {
    return Buffer.from(await this.command("GET", "/screenshot"), "base64");
  }

  /**
   * Writes a screenshot of the window to `file`.
   * @param {string} file
   */
  async screenshot(file) {
    const { mkdir, writeFile } = await import("node:fs/promises");
    const { dirname } = await import("node:path");
    await mkdir(dirname(file), { recursive: true });
    await writeFile(file, await this.screenshotPng());
    return file;
  }
}

/**
 * Calls `fn` until it returns a value other than undefined, null or false, and returns that
 * value. Errors thrown by `fn` count as "not yet" (an element that isn't there yet); when the
 * time is up the last error, or `what`, says what was waited for.
 * @template T
 * @param {() => Promise<T> | T} fn
 * @param {number} [timeoutMs]
 * @param {{interval?: number, what?: string}} [options]
 * @returns {Promise<Exclude<T, undefined | null | false>>}
 */
export async function waitFor(
  fn,
  timeoutMs = 5_000,
  { interval = 50, what } = {},
) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await fn();
      if (value !== undefined && value !== null && value !== false)
        return value;
      lastError = undefined;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() >= deadline) {
      const label = what ?? fn.toString();
      const err = new Error(
        `timed out after ${timeoutMs} ms waiting for ${label}` +
          (lastError ? ` (last error: ${lastError.message ?? lastError})` : ""),
      );
      err.cause = lastError;
      throw err;
    }
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}
