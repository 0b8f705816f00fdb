// Steps shared by the end-to-end tests of the module pages: wait for the frame, connect to
// the simulated module, read texts, type into fields, switch the language.

import assert from "node:assert/strict";
import { withApp, withSimApp } from "./harness.mjs";
import {
  byTestId,
  connectTo,
  openPage,
  pathname,
  textOf,
} from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

export {
  byTestId,
  choosePort,
  connectTo,
  openPage,
  pathname,
  textOf,
} from "./ui_helpers.mjs";

/** Waits until the texts have loaded and the frame is on screen. */
export async function frameReady(session) {
  await waitFor(() => session.find(byTestId("connection-panel")), 15_000, {
    what: "the frame",
  });
}

export async function panelStatus(session) {
  return (await session.find(byTestId("connection-panel"))).attribute(
    "data-status",
  );
}

export function waitForStatus(session, status, timeoutMs = 5_000) {
  return waitFor(
    async () => (await panelStatus(session)) === status,
    timeoutMs,
    { what: `the connection panel to show "${status}"` },
  );
}

/** Waits until the module page's heading shows the module's model. */
export function waitForModel(session, model = "R8IOA") {
  return waitFor(
    async () => (await textOf(session, "module-heading")) === model,
    5_000,
    { what: "the module's model in the heading" },
  );
}

/** Connects to the simulator and waits until the module has said who it is. */
export async function connectToSim(session, sim) {
  await frameReady(session);
  await connectTo(session, sim.link);
  await waitForStatus(session, "connected");
  await waitForModel(session);
}

/**
 * Starts the simulator (`sim`: options for `startSim`) and the app, connects to the module
 * and opens the page of the sidebar entry `entry`; `fn` gets the app and the simulator.
 * @param {{entry: string, sim?: {args?: string[]}}} options
 * @param {Parameters<typeof withSimApp>[1]} fn
 */
export function withSimOnPage({ entry, sim }, fn) {
  return withSimApp({ sim }, async (app) => {
    await connectToSim(app.session, app.sim);
    await openPage(app.session, entry, `/${entry}`);
    return fn(app);
  });
}

/**
 * Starts the app without a module, opens `path` by its address and waits until the app has
 * sent the page back to the module page; `then` may look further in that session.
 * @param {string} path
 * @param {(session: import('./webdriver.mjs').Session) => Promise<unknown>} [then]
 */
export function openWithoutModule(path, then = async () => {}) {
  return withApp({}, async ({ session }) => {
    await frameReady(session);
    await session.navigate(new URL(path, await session.url()).href);
    await frameReady(session);
    await waitFor(async () => (await pathname(session)) === "/", 5_000, {
      what: "the module page",
    });
    await then(session);
  });
}

/** Chooses the option with `value` in a drop-down, as the user does. */
export async function choose(select, value) {
  await (await select.find(`option[value="${value}"]`)).click();
  assert.equal(await select.property("value"), value);
}

/** Switches the interface's language and waits for the header to follow. */
export async function switchLanguage(session, code, title) {
  await choose(await session.find(byTestId("language-select")), code);
  await waitFor(
    async () => (await textOf(session, "page-title")) === title,
    5_000,
    {
      what: `the header to read "${title}"`,
    },
  );
}

/** The texts of the header's action buttons. */
export async function headerButtons(session) {
  return session.execute(
    `return [...document.querySelectorAll('[data-testid="header-actions"] button')]
       .map((b) => ({ text: b.textContent.trim(), disabled: b.disabled }));`,
  );
}

/** Takes the focus off the page's fields, so that a screenshot shows no caret. */
export function unfocus(session) {
  return session.execute("document.activeElement?.blur();");
}
