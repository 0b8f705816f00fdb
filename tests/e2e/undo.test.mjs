// Undo and redo across the channel and watchdog editors against the simulated module: with
// the keyboard, one key at a time, and with the header's buttons; what the fields show follows.
// A write keeps the history, and a Discard is a step of its own.

import assert from "node:assert/strict";
import { test } from "node:test";
import { confirmReview } from "./app_dialogs.mjs";
import { skipWithoutApp } from "./harness.mjs";
import {
  byTestId,
  choose,
  openPage,
  pathname,
  switchLanguage,
  unfocus,
  withSimOnPage,
} from "./module-session.mjs";
import { KEY, clearByKeys, press, retype, typeKeys } from "./keys.mjs";
import { waitFor } from "./webdriver.mjs";

const SHIFT = "\uE008";

const undoKey = (session) => press(session, KEY.control, "z");
const redoKey = (session) => press(session, KEY.control, SHIFT, "z");
const redoKeyY = (session) => press(session, KEY.control, "y");

/** The header's undo and redo buttons: tooltip and whether each can be pressed. */
function historyButtons(session) {
  return session.execute(`
    const b = (id) => document.querySelector('[data-testid="' + id + '"]');
    return ['undo', 'redo'].map((id) => ({
      tip: b(id)?.parentElement.dataset.tooltip ?? null,
      on: b(id) ? !b(id).disabled : null,
    }));`);
}

const canTake = async (session) =>
  (await historyButtons(session)).map((b) => b.on);

/** What the page on screen shows of the fields this test edits. */
function shown(session) {
  return session.execute(`
    const q = (css) => document.querySelector(css);
    const t1 = q('[data-testid="channel-2"] [data-testid="time-t1-value"]');
    const timeout = q('[data-testid="watchdog-timeout"]');
    const outputs = [...Array(8).keys()].filter(
      (i) => q('[data-testid="watchdog-output-' + i + '"]')?.dataset.look === 'on');
    return {
      path: location.pathname.replace(/\\.html$/, ''),
      t1: t1?.value ?? null,
      channelModified: q('[data-testid="channel-2"]')?.dataset.modified === 'true',
      timeout: timeout?.value ?? null,
      outputs: timeout ? outputs : null,
      watchdogModified: q('[data-testid="watchdog-card"]')?.dataset.modified === 'true',
    };`);
}

/** Waits until the screen shows `expected` (the keys given), and says what it showed last. */
async function waitForShown(session, expected, what) {
  let last;
  try {
    await waitFor(
      async () => {
        last = await shown(session);
        return Object.entries(expected).every(
          ([k, v]) => JSON.stringify(last[k]) === JSON.stringify(v),
        );
      },
      5_000,
      { what },
    );
  } catch (error) {
    assert.fail(`${what}: showed ${JSON.stringify(last)}`);
  }
}

const CHANNELS_AS_READ = {
  path: "/channels",
  t1: "500",
  channelModified: false,
};
const CHANNELS_EDITED = { path: "/channels", t1: "300", channelModified: true };
const WATCHDOG_AS_READ = {
  path: "/watchdog",
  timeout: "5",
  outputs: [0],
  watchdogModified: false,
};

test(
  "undo and redo across channel and watchdog edits, by keyboard and by the header's buttons",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels", sim: { args: ["--tick-ms", "0"] } },
      async ({ session, screenshot }) => {
        const t1 = await waitFor(
          () =>
            session.find(
              `${byTestId("channel-2")} ${byTestId("time-t1-value")}`,
            ),
          5_000,
          { what: "channel 2" },
        );
        await waitForShown(session, CHANNELS_AS_READ, "channel 2 as read");
        assert.deepEqual(await historyButtons(session), [
          { tip: "Undo (Ctrl+Z)", on: false },
          { tip: "Redo (Ctrl+Shift+Z)", on: false },
        ]);
        // Nothing to take: the keys change nothing.
        await undoKey(session);
        await waitForShown(session, CHANNELS_AS_READ, "nothing undone");

        // "250" typed key by key (the field emptied first) is one edit, snapped on Enter.
        await clearByKeys(t1);
        assert.deepEqual(await typeKeys(t1, "250"), ["2", "25", "250"]);
        await t1.sendKeys(KEY.enter);
        await waitForShown(session, CHANNELS_EDITED, "250 typed into t1");
        assert.deepEqual(await canTake(session), [true, false]);

        await openPage(session, "watchdog", "/watchdog");
        const timeout = await waitFor(
          () => session.find(byTestId("watchdog-timeout")),
          5_000,
          { what: "the watchdog card" },
        );
        assert.equal(await retype(timeout, "1,5"), "1.5");
        await (await session.find(byTestId("watchdog-output-3"))).click();
        await waitForShown(
          session,
          { timeout: "1.5", outputs: [0, 3], watchdogModified: true },
          "the watchdog edited",
        );

        // Three edits, three undos; the last one was made on the channels page, which comes
        // up to show it.
        await undoKey(session);
        await waitForShown(
          session,
          { path: "/watchdog", timeout: "1.5", outputs: [0] },
          "the output undone",
        );
        await undoKey(session);
        await waitForShown(session, WATCHDOG_AS_READ, "the timeout undone");
        await undoKey(session);
        await waitForShown(
          session,
          CHANNELS_AS_READ,
          "the channel time undone",
        );
        assert.deepEqual(await canTake(session), [false, true]);

        // Redone with both redo keys, again on the page of each edit.
        await redoKeyY(session);
        await waitForShown(session, CHANNELS_EDITED, "the channel time redone");
        await redoKey(session);
        await waitForShown(
          session,
          {
            path: "/watchdog",
            timeout: "1.5",
            outputs: [0],
            watchdogModified: true,
          },
          "the timeout redone",
        );

        // The header's buttons do the same.
        const button = (id) => session.find(byTestId(id));
        await (await button("undo")).click();
        await waitForShown(
          session,
          WATCHDOG_AS_READ,
          "the timeout undone by the button",
        );
        await (await button("redo")).click();
        await (await button("redo")).click();
        await waitForShown(
          session,
          { path: "/watchdog", timeout: "1.5", outputs: [0, 3] },
          "both watchdog edits redone by the button",
        );
        assert.deepEqual(await canTake(session), [true, false]);

        // Ctrl+Z while typing takes back what is typed, and the field shows the value again.
        const field = await session.find(byTestId("watchdog-timeout"));
        await clearByKeys(field);
        assert.deepEqual(await typeKeys(field, "12"), ["1", "12"]);
        await waitForShown(session, { timeout: "12" }, "12 typed");
        await undoKey(session);
        await waitForShown(
          session,
          { path: "/watchdog", timeout: "1.5", outputs: [0, 3] },
          "the typing undone in the field",
        );
        // Typing on after the undo is a new edit, which the field shows as typed.
        assert.deepEqual(await typeKeys(field, "0"), ["1.50"]);
        await field.sendKeys(KEY.tab);
        await waitForShown(session, { timeout: "1.5" }, "1.50 settled");

        // The header in German: the buttons say it in German and nothing spills over.
        await unfocus(session);
        await screenshot("undo-header-en");
        await switchLanguage(session, "de", "Watchdog");
        assert.deepEqual(
          (await historyButtons(session)).map((b) => b.tip),
          ["Rückgängig (Strg+Z)", "Wiederholen (Strg+Umschalt+Z)"],
        );
        const fit = await session.execute(`
          const header = document.querySelector('header');
          const box = header.getBoundingClientRect();
          const buttons = [...header.querySelectorAll('button')].map((b) => b.getBoundingClientRect());
          return {
            window: [window.innerWidth, window.innerHeight],
            overflows: header.scrollWidth > header.clientWidth,
            outside: buttons.filter((b) => b.left < box.left || b.right > box.right).length,
            buttons: buttons.length,
          };`);
        assert.deepEqual(fit, {
          window: [1280, 800],
          overflows: false,
          outside: 0,
          buttons: 4,
        });
        await screenshot("undo-header-de");

        // A write keeps the history: the written edit is undone as a new edit, the value from
        // before it showing as modified against the module, and redone back to what was written.
        await (await session.find(byTestId("watchdog-write"))).click();
        await confirmReview(session);
        await waitForShown(
          session,
          { watchdogModified: false },
          "the watchdog written",
        );
        assert.equal((await canTake(session))[0], true);
        await undoKey(session);
        await waitForShown(
          session,
          {
            path: "/watchdog",
            timeout: "1,5",
            outputs: [0],
            watchdogModified: true,
          },
          "the written output undone into an edit",
        );
        await redoKey(session);
        await waitForShown(
          session,
          {
            path: "/watchdog",
            timeout: "1,5",
            outputs: [0, 3],
            watchdogModified: false,
          },
          "the output redone: as written",
        );

        // Discard is one step: Ctrl+Z brings the channel edit back.
        await openPage(session, "channels", "/channels");
        await waitForShown(
          session,
          CHANNELS_EDITED,
          "the channel still edited",
        );
        await (await session.find(byTestId("channels-discard"))).click();
        await waitForShown(
          session,
          CHANNELS_AS_READ,
          "the channel edit discarded",
        );
        await undoKey(session);
        await waitForShown(session, CHANNELS_EDITED, "the discard undone");
        await redoKey(session);
        await waitForShown(session, CHANNELS_AS_READ, "the discard redone");
        assert.equal(await pathname(session), "/channels");
      },
    );
  },
);

test(
  "a loaded preset and a typed name each go with one undo; Ctrl+Z in the configuration name field is left to the field",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels", sim: { args: ["--tick-ms", "0"] } },
      async ({ session }) => {
        const func = await waitFor(
          () => session.find(byTestId("channel-0-func")),
          5_000,
          { what: "channel 0" },
        );
        const modifiedCards = async () =>
          session.execute(`
            return [...document.querySelectorAll('section[data-testid^="channel-"][data-modified]')]
              .map((c) => c.dataset.testid);`);
        const editorSays = async () => ({
          path: await pathname(session),
          func: await (
            await session.find(byTestId("channel-0-func"))
          ).property("value"),
          modified: await modifiedCards(),
        });
        await choose(func, "blink");
        assert.deepEqual(await editorSays(), {
          path: "/channels",
          func: "blink",
          modified: ["channel-0"],
        });

        // Ctrl+Z in a text field outside the editors is left to that field: the app's history
        // does not take it, and the channel edit stays (it is still there after the preset's
        // undo below).
        await openPage(session, "configs", "/configs");
        const name = await session.find(byTestId("config-name"));
        await name.sendKeys("X");
        assert.equal(await name.property("value"), "R8IOA-4567X");
        await undoKey(session);
        await new Promise((r) => setTimeout(r, 300));
        assert.equal(await pathname(session), "/configs");
        assert.deepEqual(await canTake(session), [true, false]);

        await (
          await session.find(
            `[data-testid="preset-row"][data-name="all-direct"] ${byTestId("load-preset")}`,
          )
        ).click();
        const allModified = [...Array(8).keys()].map((i) => `channel-${i}`);
        const shows = (expected, what) =>
          waitFor(
            async () =>
              JSON.stringify(await editorSays()) === JSON.stringify(expected),
            5_000,
            { what },
          );
        await shows(
          { path: "/channels", func: "direct", modified: allModified },
          "the preset loaded",
        );
        await undoKey(session);
        await shows(
          { path: "/channels", func: "blink", modified: ["channel-0"] },
          "the preset undone in one step",
        );
        await undoKey(session);
        await shows(
          { path: "/channels", func: "direct", modified: [] },
          "the function undone",
        );
        await redoKeyY(session);
        await redoKeyY(session);
        await shows(
          { path: "/channels", func: "direct", modified: allModified },
          "the preset redone",
        );

        // The name typed key by key goes with one Ctrl+Z in its field, and comes back.
        await openPage(session, "module", "/");
        const moduleName = await session.find(byTestId("module-name"));
        const before = await moduleName.property("value");
        await moduleName.sendKeys("ab");
        assert.equal(await moduleName.property("value"), `${before}ab`);
        await undoKey(session);
        await waitFor(
          async () => (await moduleName.property("value")) === before,
          3_000,
          { what: "the typed name to be undone" },
        );
        await redoKey(session);
        await waitFor(
          async () => (await moduleName.property("value")) === `${before}ab`,
          3_000,
          { what: "the typed name to be redone" },
        );
        assert.equal(await pathname(session), "/");
      },
    );
  },
);
