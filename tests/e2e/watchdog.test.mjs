// The watchdog editor against the simulated module: the timeout in half seconds, the outputs
// that are only editable while the watchdog is on, and the write.

import assert from "node:assert/strict";
import { test } from "node:test";
import { confirmReview } from "./app_dialogs.mjs";
import { skipWithoutApp } from "./harness.mjs";
import {
  byTestId,
  headerButtons,
  openWithoutModule,
  switchLanguage,
  textOf,
  unfocus,
  withSimOnPage,
} from "./module-session.mjs";
import { KEY, clearByKeys, press, retype, typeKeys } from "./keys.mjs";
import { waitFor } from "./webdriver.mjs";

/** What the card shows: timeout, the outputs' looks, whether they can be used, modified or not. */
function cardState(session) {
  return session.execute(
    `const q = (id) => document.querySelector('[data-testid="' + id + '"]');
     const toggles = [...Array(8).keys()].map((i) => q('watchdog-output-' + i));
     return {
       timeout: q('watchdog-timeout').value,
       on: toggles.flatMap((t, i) => (t.dataset.look === 'on' ? [i] : [])),
       enabled: q('watchdog-outputs').dataset.enabled === 'true' && toggles.every((t) => !t.disabled),
       disabled: toggles.every((t) => t.disabled),
       note: q('watchdog-disabled-note') !== null,
       modified: q('watchdog-card').dataset.modified === 'true',
     };`,
  );
}

test(
  "the watchdog page needs a connection when it opens",
  { skip: skipWithoutApp, timeout: 60_000 },
  () => openWithoutModule("/watchdog"),
);

test(
  "set the watchdog to 1.5 s with outputs O0 and O3 and write it",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage(
      {
        entry: "watchdog",
        sim: { args: ["--tick-ms", "0", "--watchdog", "50,1"] },
      },
      async ({ session, screenshot, sim }) => {
        await waitFor(() => session.find(byTestId("watchdog-card")), 5_000);
        assert.deepEqual(await cardState(session), {
          timeout: "5",
          on: [0],
          enabled: true,
          disabled: false,
          note: false,
          modified: false,
        });
        assert.deepEqual(await headerButtons(session), [
          { text: "Discard", disabled: true },
          { text: "Write", disabled: true },
        ]);

        // The field says its range and step; it keeps to half seconds once left or on Enter,
        // and says beforehand what a number between half seconds becomes. Above the usual
        // 20 s is only a warning; what the module can't hold, or what would switch the
        // watchdog off, is refused and stays in the field.
        const timeout = await session.find(byTestId("watchdog-timeout"));
        const note = async () => {
          const n = await session.find(byTestId("watchdog-timeout-note"));
          return [
            await n.attribute("data-severity"),
            // Numbers are bound to their units by no-break spaces.
            (await n.property("textContent")).trim().replace(/\u00a0/g, " "),
          ];
        };
        assert.deepEqual(await note(), ["hint", "0–20 s, step 0.5"]);
        await clearByKeys(timeout);
        assert.deepEqual(await note(), [
          "error",
          "No value. Enter 0–20 s, step 0.5.",
        ]);
        assert.equal((await headerButtons(session))[1].disabled, true);
        assert.deepEqual(await typeKeys(timeout, "21"), ["2", "21"]);
        assert.deepEqual(await note(), [
          "warning",
          "Outside the usual 0–20 s; written as it is.",
        ]);
        assert.equal((await headerButtons(session))[1].disabled, false);
        await timeout.sendKeys(KEY.enter);
        assert.equal(await timeout.property("value"), "21");
        await clearByKeys(timeout);
        assert.deepEqual(await typeKeys(timeout, "2,3"), ["2", "2,", "2,3"]);
        assert.deepEqual(await note(), [
          "warning",
          "= 2.5 s: the timeout is set in steps of 0.5 s.",
        ]);
        await timeout.sendKeys(KEY.tab);
        assert.equal(await timeout.property("value"), "2.5");
        assert.deepEqual(await note(), ["hint", "0–20 s, step 0.5"]);
        for (const [typed, shown, severity] of [
          ["1.2", "1", "hint"],
          ["0,25", "0.5", "hint"],
          ["500 ms", "0.5", "hint"],
          ["-4", "-4", "error"],
          ["0,2", "0,2", "error"],
          ["30", "30", "error"],
          ["1,5", "1.5", "hint"],
        ]) {
          assert.equal(await retype(timeout, typed), shown, `typed ${typed}`);
          assert.equal((await note())[0], severity, `typed ${typed}`);
        }

        // An output toggled twice is as before; output 3 is switched on.
        const output = async (bit) =>
          (await session.find(byTestId(`watchdog-output-${bit}`))).click();
        await output(5);
        await output(5);
        await output(3);
        assert.deepEqual(await cardState(session), {
          timeout: "1.5",
          on: [0, 3],
          enabled: true,
          disabled: false,
          note: false,
          modified: true,
        });

        // Off: the outputs can't be changed, but they are kept.
        assert.equal(await retype(timeout, "0"), "0");
        assert.deepEqual(await cardState(session), {
          timeout: "0",
          on: [0, 3],
          enabled: false,
          disabled: true,
          note: true,
          modified: true,
        });
        assert.equal(
          await textOf(session, "watchdog-disabled-note"),
          "Outputs are only active when the timeout is enabled.",
        );
        await unfocus(session);
        await screenshot("watchdog-off-en");
        assert.equal(await retype(timeout, "1.5"), "1.5");
        await unfocus(session);
        await screenshot("watchdog-en");

        const mark = await sim.mark();
        await (await session.find(byTestId("watchdog-write"))).click();
        await confirmReview(session);
        await sim.waitForLog((l) => l.startsWith("rx "), { after: mark });
        // 15 tenths, outputs 0 and 3.
        const received = (await sim.logLines())
          .slice(mark)
          .filter((l) => l.startsWith("rx "));
        // Then only the query of the check after the write.
        assert.equal(received[0], "rx d@O@I");
        assert.ok(
          received.slice(1).every((l) => l === "rx Q"),
          received.join(" "),
        );
        await waitFor(async () => !(await cardState(session)).modified, 5_000, {
          what: "the watchdog to be written",
        });
        assert.deepEqual(await headerButtons(session), [
          { text: "Discard", disabled: true },
          { text: "Write", disabled: true },
        ]);
        assert.deepEqual(await session.findAll(byTestId("error-notice")), []);

        // Discard takes an edit back to what the module now holds.
        await output(7);
        await switchLanguage(session, "de", "Watchdog");
        assert.deepEqual(await headerButtons(session), [
          { text: "Verwerfen", disabled: false },
          { text: "Schreiben", disabled: false },
        ]);
        // German writes the half second with a comma.
        assert.equal(await timeout.property("value"), "1,5");
        assert.deepEqual(await note(), ["hint", "0–20 s, Schritt 0,5"]);
        await unfocus(session);
        await screenshot("watchdog-de");
        await (await session.find(byTestId("watchdog-discard"))).click();
        const discarded = await cardState(session);
        assert.deepEqual(
          [discarded.timeout, discarded.on, discarded.modified],
          ["1,5", [0, 3], false],
        );
      },
    );
  },
);

test(
  "the watchdog's outputs are one tab stop, walked with the arrow keys",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage(
      {
        entry: "watchdog",
        sim: { args: ["--tick-ms", "0", "--watchdog", "50,1"] },
      },
      async ({ session }) => {
        await waitFor(() => session.find(byTestId("watchdog-card")), 5_000);
        const focused = () =>
          session.execute(
            "return document.activeElement?.dataset?.testid ?? null;",
          );
        const outputs = await session.findAll(
          '[data-testid^="watchdog-output-"]',
        );
        assert.deepEqual(
          await Promise.all(outputs.map((o) => o.attribute("tabindex"))),
          ["0", "-1", "-1", "-1", "-1", "-1", "-1", "-1"],
        );
        assert.equal(await outputs[3].attribute("title"), "Output O3");

        await (await session.find(byTestId("watchdog-timeout"))).click();
        await press(session, KEY.tab);
        assert.equal(await focused(), "watchdog-output-0");
        for (const [key, at] of [
          [KEY.right, 1],
          [KEY.right, 2],
          [KEY.right, 3],
          [KEY.end, 7],
          [KEY.left, 6],
          [KEY.home, 0],
          [KEY.left, 7],
          [KEY.right, 0],
          [KEY.right, 1],
        ]) {
          await press(session, key);
          assert.equal(await focused(), `watchdog-output-${at}`);
        }
        await press(session, KEY.space);
        await press(session, KEY.left);
        await press(session, KEY.enter);
        // Output 0 went off with Enter, output 1 on with Space.
        assert.deepEqual((await cardState(session)).on, [1]);
        assert.equal(await outputs[0].attribute("aria-pressed"), "false");
        assert.equal(await outputs[1].attribute("aria-pressed"), "true");
        // Tab leaves the strip at once; Shift+Tab comes back to the output used last.
        await press(session, KEY.tab);
        assert.doesNotMatch((await focused()) ?? "", /^watchdog-output-/);
        await press(session, KEY.shift, KEY.tab);
        assert.equal(await focused(), "watchdog-output-0");
      },
    );
  },
);
