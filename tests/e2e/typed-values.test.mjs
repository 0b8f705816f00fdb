// What a person types is never turned into something else without a word: typed key by key
// into the real window, a fraction that would store 0 is refused, a value between steps says
// what is stored, the review marks unusual values, and a module name the module can't keep is
// refused as it is typed, with the nearest storable text offered.

import assert from "node:assert/strict";
import { test } from "node:test";
import {
  KEY as DIALOG_KEY,
  typeKeys as pressKeys,
  waitForNoDialog,
  waitForReview,
} from "./app_dialogs.mjs";
import { skipWithoutApp, withSimApp } from "./harness.mjs";
import { KEY, clearByKeys, retype, typeKeys } from "./keys.mjs";
import {
  byTestId,
  connectToSim,
  headerButtons,
  switchLanguage,
  textOf,
  unfocus,
  withSimOnPage,
} from "./module-session.mjs";
import { waitFor } from "./webdriver.mjs";

/** What the module received after log line `mark`, as lines ("z2…", "X"). */
async function receivedSince(sim, mark) {
  return (await sim.logLines())
    .slice(mark)
    .filter((l) => l.startsWith("rx "))
    .map((l) => l.slice(3));
}

/** The note under a time field of channel `index`: how it is meant, and its text. */
async function noteOf(session, index, key) {
  const note = await session.find(
    `${byTestId(`channel-${index}`)} ${byTestId(`time-${key}-value-note`)}`,
  );
  return [
    await note.attribute("data-severity"),
    // Numbers are bound to their units by no-break spaces.
    (await note.property("textContent")).trim().replace(/\u00a0/g, " "),
  ];
}

const writeDisabled = async (session) =>
  (await headerButtons(session))[1].disabled;

/** The review's rows with their warning marks, as "label: from → to [⚠ reason]". */
function reviewMarks(session) {
  return session.execute(`
    return [...document.querySelectorAll('[data-testid="review-row"]')].map((r) => {
      const mark = r.querySelector('[data-testid="review-warning"]');
      return r.querySelector('th').textContent.trim() + ': ' +
        r.querySelector('[data-testid="review-from"]').textContent.trim() + ' → ' +
        r.querySelector('[data-testid="review-to"]').textContent.trim() +
        (mark ? ' [⚠ ' + mark.textContent.trim().replace(/\\u00a0/g, ' ') + ']' : '');
    });`);
}

test(
  "a time typed key by key is never stored as something else without a word",
  { skip: skipWithoutApp, timeout: 240_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels" },
      async ({ session, screenshot, sim }) => {
        const field = (index, key) =>
          session.find(
            `${byTestId(`channel-${index}`)} ${byTestId(`time-${key}-value`)}`,
          );
        await waitFor(() => field(2, "t1"), 5_000, { what: "channel 2" });
        const t1 = await field(2, "t1");
        const t1Base = await session.find(
          `${byTestId("channel-2")} ${byTestId("time-t1-base")}`,
        );
        assert.equal(await t1.property("value"), "500");

        // "1,5" in an ms field is 1.5 ms: refused with the unit that was likely meant, and
        // it stays refused after leaving the field; nothing is stored, Write waits.
        await clearByKeys(t1);
        assert.deepEqual(await typeKeys(t1, "1,5"), ["1", "1,", "1,5"]);
        const refused = [
          "error",
          "Below one step of 100 ms; did you mean 1.5 s?",
        ];
        assert.deepEqual(await noteOf(session, 2, "t1"), refused);
        assert.equal(await writeDisabled(session), true);
        await t1.sendKeys(KEY.tab);
        assert.equal(await t1.property("value"), "1,5");
        assert.deepEqual(await noteOf(session, 2, "t1"), refused);
        assert.equal(await writeDisabled(session), true);
        const mark = await sim.mark();

        // With its unit it is 1500 ms: value and base together.
        await clearByKeys(t1);
        await typeKeys(t1, "1,5 s");
        assert.deepEqual(await noteOf(session, 2, "t1"), ["info", "= 1500 ms"]);
        await t1.sendKeys(KEY.enter);
        assert.equal(await t1.property("value"), "1500");
        assert.equal(await t1Base.property("value"), "ms");
        // "90 s" in a field of another base moves it to seconds.
        const t1Pulse = await field(6, "t1");
        const t1PulseBase = await session.find(
          `${byTestId("channel-6")} ${byTestId("time-t1-base")}`,
        );
        assert.equal(await t1PulseBase.property("value"), "min");
        assert.equal(await retype(t1Pulse, "90 s"), "90");
        assert.equal(await t1PulseBase.property("value"), "s");

        // "250" says before the write what will be stored.
        await clearByKeys(t1);
        assert.deepEqual(await typeKeys(t1, "250"), ["2", "25", "250"]);
        assert.deepEqual(await noteOf(session, 2, "t1"), [
          "warning",
          "= 300 ms: the module counts in steps of 100 ms.",
        ]);
        assert.equal(await writeDisabled(session), false);
        await unfocus(session);
        assert.equal(await t1.property("value"), "300");

        // Emptied with Backspace and left: the last value again, never 0.
        await clearByKeys(t1);
        assert.equal(await t1.property("value"), "");
        await t1.sendKeys(KEY.tab);
        assert.equal(await t1.property("value"), "300");

        // The review lists what is stored, and marks a time of 0 and an unusual value.
        const t2Period = await field(4, "t2");
        assert.equal(await retype(t2Period, "200"), "200");
        const t1Period = await field(4, "t1");
        assert.equal(await retype(t1Period, "0"), "0");
        await (await session.find(byTestId("channels-write"))).click();
        await waitForReview(session);
        assert.deepEqual(await reviewMarks(session), [
          "Output O2 · Pulse (t1): 500 ms → 300 ms",
          "Output O4 · Pulse (t1): 500 ms → 0 ms [⚠ A time of 0]",
          "Output O4 · Period (t2): 1 s → 200 s [⚠ Outside the usual 1–180 s]",
          "Output O6 · Time: 1 min → 90 s",
        ]);
        assert.equal(
          await textOf(session, "review-warnings-note"),
          "Values marked ⚠ are unusual: check them before writing.",
        );
        await screenshot("typed-review-marks-en");
        // Nothing went out while typing; Escape sends nothing either.
        await pressKeys(session, DIALOG_KEY.escape);
        await waitForNoDialog(session);
        assert.deepEqual(await receivedSince(sim, mark), []);

        // The new notes in English: a refused fraction and a value between steps.
        await clearByKeys(t1);
        await typeKeys(t1, "1,5");
        await t1.sendKeys(KEY.tab);
        const t1Anzug = await field(1, "t1");
        await clearByKeys(t1Anzug);
        await typeKeys(t1Anzug, "2,4");
        assert.deepEqual(await noteOf(session, 1, "t1"), [
          "warning",
          "= 2 s: the module counts in steps of 1 s.",
        ]);
        await screenshot("typed-fields-en");

        // German: "." before three digits groups thousands, "," is the decimal comma, and
        // what reads differently in the two languages is refused.
        await unfocus(session);
        await switchLanguage(session, "de", "Kanäle");
        assert.deepEqual(await noteOf(session, 2, "t1"), [
          "error",
          "Kleiner als ein Schritt von 100 ms; meinten Sie 1,5 s?",
        ]);
        assert.equal(await retype(t2Period, "1.500 ms"), "1500");
        await clearByKeys(t1Period);
        await typeKeys(t1Period, "0.500");
        assert.deepEqual(await noteOf(session, 4, "t1"), [
          "error",
          "Diese Zahl lässt sich zweifach lesen. Geben Sie sie ohne Tausenderpunkte ein, mit „,“ vor den Nachkommastellen.",
        ]);
        await clearByKeys(t1Anzug);
        await typeKeys(t1Anzug, "2,4");
        assert.deepEqual(await noteOf(session, 1, "t1"), [
          "warning",
          "= 2 s: Das Modul zählt in Schritten von 1 s.",
        ]);
        await screenshot("typed-fields-de");
      },
    );
  },
);

test(
  "a module name the module can't keep is refused as it is typed, with the nearest text offered",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimApp({}, async ({ session, screenshot, sim }) => {
      await connectToSim(session, sim);
      const field = await session.find(byTestId("module-name"));
      await waitFor(
        async () => (await field.property("value")) === "Bench module",
        5_000,
      );
      // The refusal and the offered text, blanks between them as one.
      const problem = async () =>
        (await session.findAll(byTestId("name-problem"))).length === 0
          ? null
          : (await textOf(session, "name-problem")).replace(/\s+/g, " ");

      const mark = await sim.mark();
      await clearByKeys(field);
      await typeKeys(field, "Halle 3 \u2013 Nord");
      assert.equal(await field.property("value"), "Halle 3 \u2013 Nord");
      await waitFor(async () => (await problem()) !== null, 3_000, {
        what: "the name's refusal",
      });
      assert.equal(
        await problem(),
        "The module cannot store the character “\u2013” (U+2013) in its name. Use letters, digits, spaces and common punctuation. Use “Halle 3 - Nord”",
      );
      assert.equal(await field.attribute("aria-invalid"), "true");
      // Enter writes nothing while the name is refused.
      await field.sendKeys(KEY.enter);
      assert.deepEqual(
        await session.findAll('[data-testid="dialog"][data-kind="review"]'),
        [],
      );
      await unfocus(session);
      await screenshot("typed-name-en");
      await switchLanguage(session, "de", "Modul");
      await waitFor(
        async () => (await problem())?.includes("verwenden") === true,
        3_000,
        { what: "the refusal in German" },
      );
      await screenshot("typed-name-de");
      await switchLanguage(session, "en", "Module");

      // The offered text replaces the name; the write goes through the review.
      await (await session.find(byTestId("name-nearest"))).click();
      assert.equal(await field.property("value"), "Halle 3 - Nord");
      await waitFor(async () => (await problem()) === null, 3_000, {
        what: "the refusal to go",
      });
      await field.sendKeys(KEY.enter);
      const review = await waitForReview(session);
      assert.deepEqual(review.other, [
        'Name: "Bench module" → "Halle 3 - Nord"',
      ]);
      assert.deepEqual(await receivedSince(sim, mark), []);
      await pressKeys(session, DIALOG_KEY.enter);
      await waitForNoDialog(session);
      await sim.waitForLog((l) => l === "rx nHalle 3 - Nord", { after: mark });
    });
  },
);
