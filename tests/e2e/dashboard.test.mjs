// The module page: the port picker, a failed and a good connection, the module's identity,
// the live monitor, the links, and renaming the module (against the simulated module).

import assert from "node:assert/strict";
import { test } from "node:test";
import { confirmReview, waitForReview } from "./app_dialogs.mjs";
import { skipWithoutApp, withSimApp } from "./harness.mjs";
import {
  byTestId,
  connectTo,
  connectToSim,
  headerButtons,
  switchLanguage,
  textOf,
  unfocus,
  waitForStatus,
} from "./module-session.mjs";
import { KEY, clearByKeys, typeKeys } from "./keys.mjs";
import { waitFor } from "./webdriver.mjs";

const MISSING_PORT = "/nonexistent/ttyORLAN0";

/** Which squares of a monitor row are lit, as a bit mask. */
async function litMask(session, row) {
  const lit = await session.execute(
    `return [...document.querySelectorAll('[data-testid="${row}"] [data-on]')]
       .map((s) => s.dataset.on === 'true');`,
  );
  assert.equal(lit.length, 8);
  return lit.reduce((mask, on, bit) => (on ? mask | (1 << bit) : mask), 0);
}

test(
  "a failed connect, then the module's identity, live monitor and links",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimApp(
      { args: ["--extra-port", MISSING_PORT] },
      async ({ session, screenshot, sim }) => {
        // A port that can't be opened: the box under the picker and the sidebar say so.
        await connectTo(session, MISSING_PORT);
        await waitForStatus(session, "error");
        assert.equal(await textOf(session, "connection-panel"), "Error");
        assert.deepEqual(await session.findAll(byTestId("error-notice")), []);
        // What the system says stands in the way, told once: not again as the error.
        assert.deepEqual(await session.findAll(byTestId("connect-error")), []);
        await waitFor(
          async () =>
            (await session.findAll(byTestId("diagnosis-title"))).length > 0,
          5_000,
          { what: "the diagnosis" },
        );
        assert.deepEqual(
          [
            await textOf(session, "diagnosis-title"),
            await textOf(session, "diagnosis-fix"),
          ],
          [
            `${MISSING_PORT} is not there`,
            "The adapter is not plugged in, or it was unplugged. Plug it in, then choose its port again.",
          ],
        );
        await unfocus(session);
        await screenshot("dashboard-picker-en");

        await connectToSim(session, sim);
        assert.deepEqual(await session.findAll(byTestId("connect-error")), []);
        assert.deepEqual(await session.findAll(byTestId("port-diagnosis")), []);
        await waitFor(
          async () =>
            (await textOf(session, "module-serial")) === "00:00:01:23:45:67",
          5_000,
          { what: "the serial number" },
        );
        assert.equal(await textOf(session, "module-firmware"), "v2.14");
        const name = await session.find(byTestId("module-name"));
        await waitFor(
          async () => (await name.property("value")) === "Bench module",
          5_000,
        );
        assert.deepEqual(await headerButtons(session), [
          { text: "Protocol", disabled: false },
        ]);

        // The monitor follows the module's reports.
        await sim.control("inputs 5");
        await waitFor(
          async () => (await litMask(session, "monitor-inputs")) === 0b101,
          5_000,
          {
            what: "inputs 0 and 2 lit",
          },
        );
        // Each square says its state to assistive technology, too.
        assert.deepEqual(
          await session.execute(
            `return [...document.querySelectorAll('[data-testid="monitor-inputs"] [data-on]')]
               .slice(0, 3).map((s) => s.getAttribute('role') + ' ' + s.getAttribute('aria-label'));`,
          ),
          ["img I0: on", "img I1: off", "img I2: on"],
        );
        // Channel 0 follows input 0; channel 6 is driven by its negated input 6.
        assert.equal(await litMask(session, "monitor-outputs"), 0b0100_0001);
        await sim.control("inputs 0");
        await waitFor(
          async () => (await litMask(session, "monitor-inputs")) === 0,
          5_000,
        );
        await sim.control("inputs 137");
        await waitFor(
          async () =>
            (await litMask(session, "monitor-inputs")) === 0b1000_1001,
          5_000,
        );

        // The serial number goes to the clipboard; the button shows a check mark.
        const copy = await session.find(byTestId("copy-serial"));
        assert.equal(await copy.attribute("title"), "Copy");
        await session.execute("arguments[0].click();", [copy]);
        await waitFor(
          async () => (await copy.attribute("data-copied")) === "true",
          2_000,
        );
        const clipboard = await session.executeAsync(
          `const done = arguments[arguments.length - 1];
             navigator.clipboard.readText().then(done, (e) => done('failed: ' + e));`,
        );
        assert.equal(clipboard, "00:00:01:23:45:67");

        const link = async (id) => {
          const a = await session.find(byTestId(id));
          return [await a.property("href"), await a.attribute("target")];
        };
        assert.deepEqual(await link("link-docs"), [
          "https://docs.orlan-automation.example/modules/",
          "_blank",
        ]);
        assert.deepEqual(await link("link-support"), [
          "https://www.orlan-automation.example/en/support",
          "_blank",
        ]);
        await unfocus(session);
        await screenshot("dashboard-en");

        await switchLanguage(session, "de", "Modul");
        assert.deepEqual(await link("link-support"), [
          "https://www.orlan-automation.example/de/support",
          "_blank",
        ]);
        assert.equal(await textOf(session, "link-docs"), "Dokumentation");
        await unfocus(session);
        await screenshot("dashboard-de");
      },
    );
  },
);

test(
  "renaming the module: Enter writes, Escape reverts, and the length is counted",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimApp({}, async ({ session, screenshot, sim }) => {
      await connectToSim(session, sim);
      const field = await session.find(byTestId("module-name"));
      await waitFor(
        async () => (await field.property("value")) === "Bench module",
        5_000,
      );
      const fieldButtons = () =>
        session.findAll(
          `${byTestId("name-discard")}, ${byTestId("name-write")}`,
        );
      assert.deepEqual(await fieldButtons(), []);

      // Discard puts the module's name back; typing it again hides the buttons too.
      await field.sendKeys("!");
      assert.equal((await fieldButtons()).length, 2);
      await (await session.find(byTestId("name-discard"))).click();
      assert.equal(await field.property("value"), "Bench module");
      assert.deepEqual(await fieldButtons(), []);
      await field.sendKeys("x");
      await field.sendKeys(KEY.backspace);
      assert.deepEqual(await fieldButtons(), []);

      // Escape puts the module's name back as well; the keys are named under the field.
      await typeKeys(field, "-2");
      assert.equal(
        await textOf(session, "name-keys"),
        "Enter writes, Esc discards.",
      );
      await field.sendKeys(KEY.escape);
      assert.equal(await field.property("value"), "Bench module");
      assert.deepEqual(await fieldButtons(), []);
      assert.equal(await textOf(session, "name-keys"), "");

      // From 15 characters on the field counts them; no 21st character, and it says so.
      const count = async () =>
        (await session.findAll(byTestId("name-count"))).length === 0
          ? null
          : textOf(session, "name-count");
      await clearByKeys(field);
      await typeKeys(field, "Pump station 4");
      assert.equal(await count(), null);
      await field.sendKeys(" ");
      assert.equal(await count(), "15/20");
      await typeKeys(field, "north side");
      assert.equal(await field.property("value"), "Pump station 4 north");
      assert.equal(await count(), "At most 20 characters. 20/20");
      await screenshot("dashboard-name-limit-en");

      // Enter writes, after the review every write has.
      const mark = await sim.mark();
      await field.sendKeys(KEY.enter);
      const review = await waitForReview(session);
      assert.deepEqual(review.other, [
        'Name: "Bench module" → "Pump station 4 north"',
      ]);
      await confirmReview(session);
      await sim.waitForLog((l) => l === "rx nPump station 4 north", {
        after: mark,
      });
      await waitFor(
        async () => (await textOf(session, "name-saved")) === "Saved",
        2_000,
        { what: 'the "Saved" note' },
      );
      assert.deepEqual(await fieldButtons(), []);
      assert.equal(await field.property("value"), "Pump station 4 north");
      assert.equal(await field.enabled(), true);
      assert.deepEqual(await session.findAll(byTestId("error-notice")), []);
      // The module reports the name back when asked.
      await waitFor(
        async () =>
          (await textOf(session, "name-verify-title")) ===
          "Written and verified",
        6_000,
        { what: "the name's check" },
      );
      await sim.waitForLog((l) => l === "rx Q", { after: mark });

      // The note goes again by itself.
      await waitFor(
        async () =>
          (await session.findAll(byTestId("name-saved"))).length === 0,
        5_000,
        { what: 'the "Saved" note to go' },
      );
    });
  },
);
