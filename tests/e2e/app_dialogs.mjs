// The app's own dialogs (questions and the name dialog) as a user meets them: read what they
// say, type into them key by key, answer with the keyboard or a click. Also closing the main
// window the way a window manager asks it to.

import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { mainWindow } from "./harness.mjs";
import { byTestId } from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

/** WebDriver key codes. */
export const KEY = {
  enter: "\uE007",
  escape: "\uE00C",
  tab: "\uE004",
  shift: "\uE008",
  backspace: "\uE003",
};

/**
 * Presses keys one after another on whatever has the focus, as a person types; `shift`
 * holds Shift around them.
 * @param {import('./webdriver.mjs').Session} session
 * @param {string} keys
 */
export async function typeKeys(session, keys, { shift = false } = {}) {
  const actions = [];
  if (shift) actions.push({ type: "keyDown", value: KEY.shift });
  for (const key of keys) {
    actions.push(
      { type: "keyDown", value: key },
      { type: "keyUp", value: key },
    );
  }
  if (shift) actions.push({ type: "keyUp", value: KEY.shift });
  await session.command("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions }],
  });
  await session.command("DELETE", "/actions");
}

/**
 * Waits for the app's dialog on top and returns what it shows: `kind` ("question" or
 * "name"), title, message, the facts listed under it (`details`, only when there are any),
 * the button texts, and
 * for a name dialog the field's text and the error under it (null when none).
 */
export function waitForDialog(session, timeoutMs = 10_000) {
  return waitFor(
    () =>
      session.execute(`
        const dialogs = [...document.querySelectorAll('[data-testid="dialog-backdrop"]')]
          .filter((d) => !d.inert);
        const top = dialogs.at(-1)?.querySelector('[data-testid="dialog"]');
        if (!top) return null;
        const text = (id) => top.querySelector('[data-testid="' + id + '"]')?.textContent.trim() ?? null;
        const details = [...top.querySelectorAll('[data-testid="dialog-detail"]')].map((e) => e.textContent.trim());
        return {
          kind: top.dataset.kind,
          title: text('dialog-title'),
          message: text('dialog-message'),
          ...(details.length > 0 ? { details } : {}),
          confirm: text('dialog-confirm'),
          cancel: text('dialog-cancel'),
          value: top.querySelector('[data-testid="dialog-name"]')?.value ?? null,
          error: text('dialog-error'),
        };`),
    timeoutMs,
    { what: "a dialog of the app" },
  );
}

/** Waits until no dialog of the app is open. */
export function waitForNoDialog(session, timeoutMs = 10_000) {
  return waitFor(
    async () => (await session.findAll(byTestId("dialog"))).length === 0,
    timeoutMs,
    { what: "the app's dialog to close" },
  );
}

/** Clicks a button of the dialog on top: "dialog-confirm" or "dialog-cancel". */
export async function clickDialogButton(session, id) {
  const buttons = await session.findAll(
    `[data-testid="dialog-backdrop"]:not([inert]) ${byTestId(id)}`,
  );
  await buttons.at(-1).click();
}

/** The test id of the element that has the focus (null when it has none). */
export function focusedTestId(session) {
  return session.execute(
    "return document.activeElement?.dataset?.testid ?? null;",
  );
}

/**
 * Asks the main window to close as a window manager does when the user clicks its close
 * button (WM_DELETE_WINDOW), which the app may answer with a question.
 */
export async function requestWindowClose() {
  const { id } = await mainWindow();
  const script = fileURLToPath(new URL("./close_window.py", import.meta.url));
  await new Promise((resolve, reject) => {
    const child = spawn("python3", [script, id], { stdio: "inherit" });
    child.on("error", reject);
    child.on("exit", (code) =>
      code === 0
        ? resolve()
        : reject(new Error(`close_window.py exited with ${code}`)),
    );
  });
}

/** Whether the main window is still on the display. */
export async function mainWindowShown() {
  return mainWindow().then(
    () => true,
    () => false,
  );
}

/**
 * Waits for the review a write shows first and returns its rows ("Output 2 · Inputs: I0, I1 →
 * I0") by channel ("" for rows outside the channels) and which channels are checked.
 */
export function waitForReview(session, timeoutMs = 10_000) {
  return waitFor(
    () =>
      session.execute(`
        const top = [...document.querySelectorAll('[data-testid="dialog-backdrop"]')]
          .filter((d) => !d.inert).at(-1)?.querySelector('[data-testid="dialog"][data-kind="review"]');
        if (!top) return null;
        const rows = (body) => [...body.querySelectorAll('[data-testid="review-row"]')].map((r) =>
          r.querySelector('th').textContent.trim() + ': ' +
          r.querySelector('[data-testid="review-from"]').textContent.trim() + ' → ' +
          r.querySelector('[data-testid="review-to"]').textContent.trim());
        const text = (id) => top.querySelector('[data-testid="' + id + '"]')?.textContent.trim() ?? null;
        return {
          title: text('dialog-title'),
          message: text('dialog-message'),
          confirm: text('dialog-confirm'),
          cancel: text('dialog-cancel'),
          empty: text('review-empty'),
          channels: [...top.querySelectorAll('tbody[data-testid^="review-channel-"]')].map((b) => ({
            index: Number(b.dataset.testid.slice('review-channel-'.length)),
            checked: b.querySelector('input[type="checkbox"]')?.checked ?? null,
            rows: rows(b),
          })),
          other: [...top.querySelectorAll('tbody[data-testid="review-other"]')].flatMap(rows),
        };`),
    timeoutMs,
    { what: "the review of the changes" },
  );
}

/** Confirms the review on top with Enter, as a person at the keyboard does. */
export async function confirmReview(session) {
  await waitForReview(session);
  await typeKeys(session, KEY.enter);
  await waitForNoDialog(session);
}
