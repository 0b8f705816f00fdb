// Runs the real application under WebKitWebDriver for end-to-end tests.
//
// Environment:
//   ORLAN_APP         path of the orlan-config executable (tests skip without it)
//   E2E_SCREENSHOTS   where screenshots go (default: tests/e2e/out/)
//   WEBKIT_WEBDRIVER  the driver binary (default: /usr/bin/WebKitWebDriver)
// A display is needed: run under `xvfb-run -a`.

import { spawn } from "node:child_process";
import { once } from "node:events";
import { constants } from "node:fs";
import { access, mkdir, mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { startSim } from "./sim.mjs";
import { Session, request, waitFor } from "./webdriver.mjs";

export const APP = process.env.ORLAN_APP || undefined;
export const DRIVER =
  process.env.WEBKIT_WEBDRIVER || "/usr/bin/WebKitWebDriver";
export const SCREENSHOTS =
  process.env.E2E_SCREENSHOTS ||
  fileURLToPath(new URL("./out/", import.meta.url));

/** For `test(..., { skip })`: false when the app is there, else why the test can't run. */
export const skipWithoutApp = APP
  ? false
  : "ORLAN_APP is not set: point it at a built orlan-config executable to run the end-to-end tests";

/** Must equal the application name the app reports to the automation session. */
const BROWSER_NAME = "orlan-config";

/** How long the app may take to start and open its automated window. */
const SESSION_START_MS = 30_000;

/** A TCP port that was free a moment ago on the loopback interface. */
export async function freePort() {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = /** @type {import('node:net').AddressInfo} */ (
    server.address()
  );
  server.close();
  await once(server, "close");
  return port;
}

/**
 * Waits for a child process to exit after `ask()` has asked it to end; if it is still there
 * after `graceMs`, `kill()` ends it.
 * @param {import('node:child_process').ChildProcess} child
 * @param {() => void} ask
 * @param {() => void} kill
 */
async function endChild(child, ask, kill, graceMs = 3_000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, "exit");
  ask();
  const timer = setTimeout(kill, graceMs);
  await exited;
  clearTimeout(timer);
}

/**
 * Ends a process group that we started: SIGTERM, then SIGKILL if it lingers.
 * @param {import('node:child_process').ChildProcess} child started with `detached: true`
 */
export function stopGroup(child, graceMs = 3_000) {
  const signal = (sig) => () => {
    try {
      process.kill(-(/** @type {number} */ (child.pid)), sig);
    } catch {
      // already gone
    }
  };
  return endChild(child, signal("SIGTERM"), signal("SIGKILL"), graceMs);
}

/**
 * Starts WebKitWebDriver on a free port and waits until it answers /status.
 * The driver runs in a process group of its own, so stopping it also ends an application
 * it launched and could not close.
 * @param {{env?: NodeJS.ProcessEnv}} [options]
 */
export async function startDriver({ env = process.env } = {}) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const child = spawn(DRIVER, [`--port=${port}`], {
    env,
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  const keep = (chunk) => {
    log = (log + chunk).slice(-8_000);
  };
  child.stdout.setEncoding("utf8").on("data", keep);
  child.stderr.setEncoding("utf8").on("data", keep);
  let spawnError;
  child.on("error", (e) => (spawnError = e));

  const driver = {
    base,
    /** The driver's recent output, for error messages. */
    log: () => log,
    stop: () => stopGroup(child),
  };
  try {
    await waitFor(
      async () => {
        if (spawnError) throw Object.assign(spawnError, { fatal: true });
        if (child.exitCode !== null)
          throw new Error(`driver exited with ${child.exitCode}`);
        const status = await request(base, "GET", "/status", undefined, 1_000);
        return status?.ready !== false;
      },
      10_000,
      { interval: 100, what: `${DRIVER} to answer on ${base}/status` },
    );
  } catch (e) {
    await driver.stop();
    throw new Error(`${e.message}\n--- driver output ---\n${log}`, {
      cause: e,
    });
  }
  return driver;
}

/**
 * A temporary home for the app's configuration, data and cache directories, to hand to
 * several `withApp` runs in turn (what one run stores, the next one finds). The caller
 * removes it with `rm(home, { recursive: true, force: true })`.
 */
export function makeHome() {
  return mkdtemp(join(tmpdir(), "orlan-e2e-"));
}

/**
 * Starts the application under automation, gives `fn` the session, and always cleans up:
 * the session is deleted, the driver (and with it the app) stopped, the temporary
 * configuration, data and cache directories removed (unless `home` was given: then they
 * live there and stay).
 *
 * @template T
 * @param {{args?: string[], env?: NodeJS.ProcessEnv, home?: string}} options extra command-line arguments for the app
 * @param {(app: {session: Session, screenshot: (name: string) => Promise<string>, configHome: string}) => Promise<T>} fn
 * @returns {Promise<T>}
 */
export async function withApp({ args = [], env = {}, home: givenHome }, fn) {
  if (!APP) throw new Error(skipWithoutApp || "ORLAN_APP is not set");
  await access(APP, constants.X_OK).catch(() => {
    throw new Error(`ORLAN_APP=${APP} is not an executable file`);
  });
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
    throw new Error("no display: run the end-to-end tests under `xvfb-run -a`");
  }

  const home = givenHome ?? (await makeHome());
  const xdg = {
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
  };
  let driver;
  let session;
  try {
    driver = await startDriver({ env: { ...process.env, ...xdg, ...env } });
    try {
      session = await Session.create(
        driver.base,
        {
          browserName: BROWSER_NAME,
          "webkitgtk:browserOptions": {
            binary: APP,
            args: ["--automation", ...args],
          },
        },
        SESSION_START_MS,
      );
    } catch (e) {
      throw new Error(
        `could not start ${APP} under automation: ${e.message}\n--- driver output ---\n${driver.log()}`,
        { cause: e },
      );
    }
    const s = session;
    // The start page is drawn before its script has taken it over, and until then a click
    // does nothing: a person could not be that quick, a test could.
    await waitFor(
      () =>
        s.execute(
          "return document.documentElement.dataset.started === 'true';",
        ),
      SESSION_START_MS,
      { what: "the page's script to take over the first screen" },
    );
    return await fn({
      session: s,
      configHome: xdg.XDG_CONFIG_HOME,
      screenshot: (name) => captureMainWindow(join(SCREENSHOTS, `${name}.png`)),
    });
  } finally {
    if (session) await session.delete().catch(() => {});
    if (driver) await driver.stop();
    if (!givenHome) await rm(home, { recursive: true, force: true });
  }
}

/**
 * Starts the simulated module and runs the app as `withApp` does, with the simulator offered
 * as an extra port after `args`; `fn` gets the app and the simulator, which is stopped
 * however the run ends.
 *
 * @template T
 * @param {{sim?: {args?: string[]}, args?: string[], env?: NodeJS.ProcessEnv, home?: string}} options `sim`: options for `startSim`
 * @param {(app: {session: Session, screenshot: (name: string) => Promise<string>, configHome: string, sim: Awaited<ReturnType<typeof startSim>>}) => Promise<T>} fn
 * @returns {Promise<T>}
 */
export async function withSimApp(
  { sim: simOptions, args = [], ...options },
  fn,
) {
  const sim = await startSim(simOptions);
  try {
    return await withApp(
      { ...options, args: [...args, "--extra-port", sim.link] },
      (app) => fn({ ...app, sim }),
    );
  } finally {
    await sim.stop();
  }
}

/**
 * Gives `fn` a new temporary directory whose name starts with `prefix`, and removes it
 * however `fn` ends.
 * @template T
 * @param {string} prefix
 * @param {(dir: string) => Promise<T>} fn
 * @returns {Promise<T>}
 */
export async function withTempDir(prefix, fn) {
  const dir = await mkdtemp(join(tmpdir(), prefix));
  try {
    return await fn(dir);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

/** Runs a command and resolves with its standard output. */
function run(cmd, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.on("error", reject);
    child.on("exit", (code) =>
      code === 0
        ? resolve(out)
        : reject(new Error(`${cmd} ${args.join(" ")} failed (${code})`)),
    );
  });
}

/**
 * The main window's X id and title. Its title is the product's name while the texts load,
 * else "<page> · <product>" in the interface's language.
 * @returns {Promise<{id: string, name: string}>}
 */
export async function mainWindow() {
  const ids = (
    await run("xdotool", [
      "search",
      "--onlyvisible",
      "--class",
      "^net\\.orlan\\.config$",
    ])
  )
    .trim()
    .split("\n");
  for (const id of ids) {
    const name = (await run("xdotool", ["getwindowname", id])).trim();
    if (name === "Orlan Config" || / · Orlan (Config|Konfigurator)$/.test(name))
      return { id, name };
  }
  throw new Error("the main window is not on the display");
}

/**
 * Saves what the main window shows, as drawn on the X display (the app draws
 * in software, which WebDriver's own screenshot cannot read).
 * @param {string} file PNG path
 */
export async function captureMainWindow(file) {
  await mkdir(dirname(file), { recursive: true });
  const { id } = await mainWindow();
  await new Promise((r) => setTimeout(r, 150)); // let the last frame reach the screen
  await run("import", ["-window", id, file]);
  return file;
}

/**
 * Starts one of the stand-in device scripts next to this file, which prints the path of its
 * pseudo-terminal as its first line and ends when its standard input closes.
 * @param {string} name the script's file name
 */
async function startDeviceScript(name) {
  const script = fileURLToPath(new URL(`./${name}`, import.meta.url));
  const child = spawn("python3", [script], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout });
  const path = /** @type {string} */ (
    await new Promise((resolve, reject) => {
      child.once("error", reject);
      child.once("exit", (code) =>
        reject(new Error(`${name} exited with ${code}`)),
      );
      lines.once("line", resolve);
    })
  );
  return {
    child,
    lines,
    path,
    /** Ends the script by closing its input (the app sees the port go away). */
    close: () =>
      endChild(
        child,
        () => child.stdin.end(),
        () => child.kill("SIGKILL"),
      ),
  };
}

/**
 * A stand-in device on a pseudo-terminal (pty_device.py): the app opens `path`, the test
 * writes lines to it and looks at the bytes the app sent.
 */
export async function startPtyDevice() {
  const { child, lines, path, close } =
    await startDeviceScript("pty_device.py");
  let received = Buffer.alloc(0);
  lines.on("line", (hex) => {
    received = Buffer.concat([received, Buffer.from(hex.trim(), "hex")]);
  });

  return {
    /** The pseudo-terminal's path, to be opened by the app. */
    path,
    /** Everything the app has written so far. */
    received: () => received,
    /**
     * Sends one line to the app, terminated by CR.
     * @param {string} line
     */
    send(line) {
      if (/[\r\n]/.test(line))
        throw new Error("one line at a time, without terminator");
      child.stdin.write(line + "\n");
    },
    /**
     * Waits until the app has written `bytes` (anywhere in what it sent).
     * @param {string | Buffer} bytes
     */
    waitForBytes(bytes, timeoutMs = 5_000) {
      const want = Buffer.from(bytes);
      return waitFor(() => received.includes(want), timeoutMs, {
        what: `the device to receive ${JSON.stringify(want.toString("latin1"))} (got ${JSON.stringify(received.toString("latin1"))})`,
      });
    },
    /** Closes the device (the app sees the port go away). */
    close,
  };
}

/**
 * A device on a pseudo-terminal that reads nothing until told to (stalled_device.py):
 * the app's first write to it waits, so a connection attempt stays pending.
 */
export async function startStalledDevice() {
  const { child, path, close } = await startDeviceScript("stalled_device.py");
  return {
    path,
    /** From now on the device reads (and drops) what the app writes. */
    drain() {
      child.stdin.write("drain\n");
    },
    close,
  };
}

/**
 * Starts a stand-in device with `start` (`startPtyDevice`, `startStalledDevice`), gives it
 * to `fn` and closes it however `fn` ends.
 * @template D, T
 * @param {() => Promise<D & {close: () => Promise<void>}>} start
 * @param {(device: D) => Promise<T>} fn
 * @returns {Promise<T>}
 */
export async function withDevice(start, fn) {
  const device = await start();
  try {
    return await fn(device);
  } finally {
    await device.close();
  }
}
