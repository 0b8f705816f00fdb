// Steps through the interface that several end-to-end tests share.

import assert from "node:assert/strict";
import { waitFor } from "./webdriver.mjs";

export const byTestId = (id) => `[data-testid="${id}"]`;

/** Text of an element, also where it is clipped (WebKitWebDriver reports none then). */
export async function textOf(session, id) {
  return (
    await (await session.find(byTestId(id))).property("textContent")
  ).trim();
}

export const pathname = async (session) =>
  new URL(await session.url()).pathname;

/** Waits until the interface shows `path`. */
export function waitForPath(session, path, timeoutMs = 5_000) {
  return waitFor(async () => (await pathname(session)) === path, timeoutMs, {
    what: `the page ${path}`,
  });
}

/**
 * Picks `path` in the module page's port picker, waiting for the picker and for `path` to be
 * listed.
 */
export async function choosePort(session, path) {
  const select = await waitFor(
    () => session.find(byTestId("port-select")),
    15_000,
    { what: "the port picker" },
  );
  const option = await waitFor(
    async () => {
      for (const o of await select.findAll("option")) {
        if ((await o.property("value")) === path) return o;
      }
      return undefined;
    },
    5_000,
    { what: `${path} in the port list` },
  );
  await option.click();
  assert.equal(await select.property("value"), path);
}

/** Picks `path` in the port picker and presses Connect. */
export async function connectTo(session, path) {
  await choosePort(session, path);
  await (await session.find(byTestId("connect"))).click();
}

/**
 * Connects to the simulated module on `link` through the module page and waits until its
 * identity and serial number have been read.
 */
export async function connectToSim(session, link) {
  await connectTo(session, link);
  await waitFor(
    async () =>
      (await textOf(session, "module-serial")) === "00:00:01:23:45:67",
    10_000,
    { what: "the module's serial number" },
  );
}

/** Follows a sidebar entry ("configs", "firmware") and waits for its page. */
export async function openPage(session, entry, path) {
  await (await session.find(byTestId(`nav-${entry}`))).click();
  await waitForPath(session, path);
}

/**
 * Switches the interface language and waits until the element `id` (by default the
 * header's title) reads `text`.
 */
export async function chooseLanguage(session, code, text, id = "page-title") {
  const select = await session.find(byTestId("language-select"));
  await (await select.find(`option[value="${code}"]`)).click();
  await waitFor(async () => (await textOf(session, id)) === text, 3_000, {
    what: `${id} to read "${text}"`,
  });
}

/** Waits for a modal dialog of the page (alert, confirm, prompt) and returns its text. */
export function waitForAlert(session, timeoutMs = 10_000) {
  return waitFor(() => session.alertText(), timeoutMs, {
    what: "a modal dialog",
  });
}

/** The texts of the buttons in the header's actions slot. */
export function headerButtonTexts(session) {
  return session.execute(`
    return [...document.querySelectorAll('[data-testid="header-actions"] button')]
      .map((b) => b.textContent.trim());`);
}

/** The simulated module's channels as it starts (orlan-sim's defaults). */
export const SIM_CHANNELS = [
  ["direct", 0x01, [0, "ms"], [0, "ms"], 0],
  ["anzug", 0x02, [3, "s"], [0, "ms"], 0],
  ["blink", 0x03, [5, "ms"], [2, "s"], 0],
  ["abfall", 0x08, [10, "s"], [0, "ms"], 0],
  ["period", 0x10, [5, "ms"], [1, "s"], 0],
  ["puls", 0x20, [2, "s"], [0, "ms"], 0],
  ["puls0", 0x40, [1, "min"], [0, "ms"], 0x40],
  ["null", 0x00, [0, "ms"], [0, "ms"], 0],
].map(([func, inputs, [v1, b1], [v2, b2], negate]) => ({
  func,
  inputs,
  t1: { value: v1, base: b1 },
  t2: { value: v2, base: b2 },
  negate,
}));

/** The simulated module's watchdog as it starts. */
export const SIM_WATCHDOG = { timeout_tenths: 50, outputs: 1 };

/** The rows of a journal history list: [operation, result] each, newest first. */
export const historyRows = (session, list) =>
  session.execute(
    `return [...document.querySelectorAll('[data-testid="${list}"] [data-testid="journal-entry"]')]
       .map((r) => [r.dataset.operation, r.dataset.result]);`,
  );
