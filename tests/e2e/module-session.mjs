// Steps shared by the end-to-end tests of the module pages: wait for the frame, connect to
// the simulated module, read texts, type into fields, switch the language.

import assert from "node:assert/strict";
import { waitFor } from "./webdriver.mjs";

export const byTestId = (id) => `[data-testid="${id}"]`;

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

/**
 * The text of an element, also where it is cut short with an ellipsis (WebKitWebDriver
 * reports no text for clipped elements).
 */
export async function textOf(session, id) {
  return (
    await (await session.find(byTestId(id))).property("textContent")
  ).trim();
}

export const pathname = async (session) =>
  new URL(await session.url()).pathname;

/** Picks `path` in the port picker and presses Connect. */
export async function connectTo(session, path) {
  const select = await waitFor(
    () => session.find(byTestId("port-select")),
    5_000,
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
  await (await session.find(byTestId("connect"))).click();
}

/** Connects to the simulator and waits until the module has said who it is. */
export async function connectToSim(session, sim) {
  await frameReady(session);
  await connectTo(session, sim.link);
  await waitForStatus(session, "connected");
  await waitFor(
    async () => (await textOf(session, "module-heading")) === "R8IOA",
    5_000,
    { what: "the module's model in the heading" },
  );
}

/** Goes to a page through its sidebar entry ("channels", "watchdog", "module"). */
export async function openPage(session, entry, path) {
  await (await session.find(byTestId(`nav-${entry}`))).click();
  await waitFor(async () => (await pathname(session)) === path, 5_000, {
    what: `the page ${path}`,
  });
}

/**
 * Puts `text` into a field in one input event, as pasting does, and returns what the
 * field shows afterwards.
 */
export async function enter(session, element, text) {
  return session.execute(
    `const [field, text] = arguments;
     field.focus();
     field.value = text;
     field.dispatchEvent(new Event('input', { bubbles: true }));
     return field.value;`,
    [element, text],
  );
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
