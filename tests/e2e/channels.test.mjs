// The channel editor against the simulated module: the function change rules, the input
// cycle, shown and stored times, and a write with its progress and the reboot.

import assert from "node:assert/strict";
import { test } from "node:test";
import { confirmReview } from "./app_dialogs.mjs";
import { skipWithoutApp } from "./harness.mjs";
import {
  byTestId,
  choose,
  headerButtons,
  openWithoutModule,
  switchLanguage,
  textOf,
  unfocus,
  withSimOnPage,
} from "./module-session.mjs";
import { KEY, clearByKeys, press, retype, typeKeys } from "./keys.mjs";
import { waitFor } from "./webdriver.mjs";

/** What a channel card shows: function, input toggles, both time rows, modified or not. */
async function cardState(session, index) {
  return session.execute(
    `const card = document.querySelector('[data-testid="channel-${index}"]');
     const q = (id) => card.querySelector('[data-testid="' + id + '"]');
     const time = (key) => ({
       used: q('time-' + key).dataset.used === 'true',
       label: q('time-' + key).querySelector('label').textContent.trim(),
       value: q('time-' + key + '-value').value,
       base: q('time-' + key + '-base').value,
       disabled: q('time-' + key + '-value').disabled && q('time-' + key + '-base').disabled,
     });
     return {
       func: q('channel-${index}-func').value,
       inputs: [...Array(8).keys()].map((i) => {
         const b = q('channel-${index}-input-' + i);
         return b.dataset.look + ':' + b.textContent.trim() + ':' + b.getAttribute('aria-pressed');
       }),
       t1: time('t1'),
       t2: time('t2'),
       modified: card.dataset.modified === 'true',
     };`,
  );
}

test(
  "the channel page needs a connection when it opens",
  { skip: skipWithoutApp, timeout: 60_000 },
  () =>
    openWithoutModule("/channels", (session) =>
      session.find(byTestId("port-select")),
    ),
);

test(
  "edit channel 2 and write it: the module gets the channel, then the reboot",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels" },
      async ({ session, screenshot, sim }) => {
        await waitFor(
          async () =>
            (
              await session.findAll(
                '[data-testid^="channel-"][data-testid$="-title"]',
              )
            ).length === 8,
          5_000,
          { what: "eight channel cards" },
        );
        assert.equal(await textOf(session, "channel-2-title"), "Output O2");
        assert.deepEqual(await headerButtons(session), [
          { text: "Discard", disabled: true },
          { text: "Write & reboot", disabled: true },
        ]);

        // The module's channel 2: blink on inputs 0 and 1, 500 ms pulse, 2 s pause.
        const unmodified = {
          func: "blink",
          inputs: [
            "on:I0:true",
            "on:I1:true",
            ...[2, 3, 4, 5, 6, 7].map((i) => `off:I${i}:false`),
          ],
          t1: {
            used: true,
            label: "Pulse (t1)",
            value: "500",
            base: "ms",
            disabled: false,
          },
          t2: {
            used: true,
            label: "Pause (t2)",
            value: "2",
            base: "s",
            disabled: false,
          },
          modified: false,
        };
        assert.deepEqual(await cardState(session, 2), unmodified);

        // A function without times fades them; going back restores the module's times.
        const func = await session.find(byTestId("channel-2-func"));
        await choose(func, "direct");
        const direct = await cardState(session, 2);
        assert.equal(direct.modified, true);
        assert.deepEqual(direct.t1, {
          ...unmodified.t1,
          used: false,
          label: "Time",
          disabled: true,
        });
        assert.deepEqual(direct.t2, {
          ...unmodified.t2,
          used: false,
          label: "Period (t2)",
          disabled: true,
        });
        assert.equal((await headerButtons(session))[1].disabled, false);
        await choose(func, "blink");
        assert.deepEqual(await cardState(session, 2), unmodified);

        // A new base starts at 1; "ms" shows hundreds and snaps what is typed.
        const t1 = await session.find(
          `${byTestId("channel-2")} ${byTestId("time-t1-value")}`,
        );
        const t1Base = await session.find(
          `${byTestId("channel-2")} ${byTestId("time-t1-base")}`,
        );
        await choose(t1Base, "s");
        assert.equal(await t1.property("value"), "1");
        await choose(t1Base, "ms");
        assert.equal(await t1.property("value"), "100");
        assert.equal(await retype(t1, "250"), "300");
        assert.equal(await retype(t1, "500"), "500");

        const t2 = await session.find(
          `${byTestId("channel-2")} ${byTestId("time-t2-value")}`,
        );
        await choose(
          await session.find(
            `${byTestId("channel-2")} ${byTestId("time-t2-base")}`,
          ),
          "min",
        );
        assert.equal(await t2.property("value"), "1");
        await choose(
          await session.find(
            `${byTestId("channel-2")} ${byTestId("time-t2-base")}`,
          ),
          "s",
        );
        assert.equal(await retype(t2, "2"), "2");
        assert.equal((await cardState(session, 2)).modified, false);

        // Input 0: on → negated.
        await (await session.find(byTestId("channel-2-input-0"))).click();
        const edited = await cardState(session, 2);
        assert.deepEqual(edited.inputs.slice(0, 2), [
          "negated:¬I0:true",
          "on:I1:true",
        ]);
        assert.equal(edited.modified, true);
        // Input 5 goes round its three steps and back to off.
        const input5 = await session.find(byTestId("channel-2-input-5"));
        const looks = [];
        for (let n = 0; n < 3; n++) {
          await input5.click();
          looks.push((await cardState(session, 2)).inputs[5]);
        }
        assert.deepEqual(looks, [
          "on:I5:true",
          "negated:¬I5:true",
          "off:I5:false",
        ]);

        // Only channel 2 is modified.
        const modified = await session.execute(
          `return [...document.querySelectorAll('[data-testid^="channel-"][data-modified]')].map((c) => c.dataset.testid);`,
        );
        assert.deepEqual(modified, ["channel-2"]);
        await unfocus(session);
        await screenshot("channels-en");

        // Record every text the Write button shows from here on.
        await session.execute(
          `const button = document.querySelector('[data-testid="channels-write"]');
           window.__writeTexts = [button.textContent.trim()];
           new MutationObserver(() => {
             const text = button.textContent.trim();
             if (window.__writeTexts.at(-1) !== text) window.__writeTexts.push(text);
           }).observe(button, { subtree: true, childList: true, characterData: true });`,
        );
        const mark = await sim.mark();
        await (await session.find(byTestId("channels-write"))).click();
        await confirmReview(session);
        await sim.waitForLog((l) => l === "rx X", { after: mark });
        // blink (4), inputs 0 and 1, t1 5 × 100 ms, t2 2 s, input 0 negated.
        const received = (await sim.logLines())
          .slice(mark)
          .filter((l) => l.startsWith("rx "));
        assert.deepEqual(received, ["rx z2@D@C@E@@@B@A@@@A", "rx X"]);

        await waitFor(
          async () => {
            const [, write] = await headerButtons(session);
            return write.text === "Write & reboot" && write.disabled;
          },
          10_000,
          { what: "the write to end" },
        );
        assert.deepEqual(await session.execute("return window.__writeTexts;"), [
          "Write & reboot",
          "Writing output O2…",
          "Rebooting…",
          "Write & reboot",
        ]);
        assert.equal((await cardState(session, 2)).modified, false);
        assert.deepEqual(await session.findAll(byTestId("error-notice")), []);
        assert.deepEqual(await headerButtons(session), [
          { text: "Discard", disabled: true },
          { text: "Write & reboot", disabled: true },
        ]);

        // Discard takes an edit back.
        await choose(await session.find(byTestId("channel-5-func")), "period");
        assert.equal((await cardState(session, 5)).modified, true);
        await switchLanguage(session, "de", "Kanäle");
        assert.equal(await textOf(session, "channel-2-title"), "Ausgang O2");
        await unfocus(session);
        await screenshot("channels-de");
        await (await session.find(byTestId("channels-discard"))).click();
        const channel5 = await cardState(session, 5);
        assert.equal(channel5.func, "puls");
        assert.equal(channel5.modified, false);
      },
    );
  },
);

/** The hint or message under a field, and how it is meant. */
async function noteOf(session, card, key) {
  const note = await session.find(
    `${byTestId(card)} ${byTestId(`time-${key}-value-note`)}`,
  );
  return [
    await note.attribute("data-severity"),
    // Numbers are bound to their units by no-break spaces.
    (await note.property("textContent")).trim().replace(/\u00a0/g, " "),
  ];
}

const writeDisabled = async (session) =>
  (await headerButtons(session))[1].disabled;

test(
  "time fields take what is typed key by key and say what the module can't take",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels" },
      async ({ session, screenshot, sim }) => {
        const inCard = (id) =>
          session.find(`${byTestId("channel-2")} ${byTestId(id)}`);
        await waitFor(() => inCard("time-t1-value"), 5_000, {
          what: "channel 2",
        });
        const t1 = await inCard("time-t1-value");
        const t1Base = await inCard("time-t1-base");
        const t2 = await inCard("time-t2-value");
        assert.deepEqual(await noteOf(session, "channel-2", "t1"), [
          "hint",
          "100–2000 ms, step 100",
        ]);
        assert.deepEqual(await noteOf(session, "channel-2", "t2"), [
          "hint",
          "1–180 s, step 1",
        ]);

        // An emptied field is marked, not taken as 0; typing shows every key as typed while
        // the channel is already modified, and Enter snaps to the base's step.
        await clearByKeys(t1);
        assert.equal(await t1.property("value"), "");
        assert.deepEqual(await noteOf(session, "channel-2", "t1"), [
          "error",
          "No value. Enter 100–2000 ms, step 100.",
        ]);
        assert.equal(await t1.attribute("aria-invalid"), "true");
        assert.equal(await writeDisabled(session), true);
        assert.deepEqual(await typeKeys(t1, "250"), ["2", "25", "250"]);
        assert.equal((await cardState(session, 2)).modified, true);
        assert.equal(await writeDisabled(session), false);
        await t1.sendKeys(KEY.enter);
        assert.equal(await t1.property("value"), "300");

        // Every base, digit by digit; leaving the field snaps "ms" to hundreds. A decimal
        // comma is a decimal point.
        for (const [base, keys, typing, shown, hint] of [
          ["s", "12", ["1", "12"], "12", "1–180 s, step 1"],
          ["min", "90", ["9", "90"], "90", "1–180 min, step 1"],
          ["h", "100", ["1", "10", "100"], "100", "1–100 h, step 1"],
          [
            "ms",
            "150,5",
            ["1", "15", "150", "150,", "150,5"],
            "200",
            "100–2000 ms, step 100",
          ],
          [
            "ms",
            "1949",
            ["1", "19", "194", "1949"],
            "1900",
            "100–2000 ms, step 100",
          ],
        ]) {
          await choose(t1Base, base);
          await clearByKeys(t1);
          assert.deepEqual(await typeKeys(t1, keys), typing, `${keys} ${base}`);
          await t1.sendKeys(KEY.tab);
          assert.equal(await t1.property("value"), shown, `${keys} ${base}`);
          assert.deepEqual(await noteOf(session, "channel-2", "t1"), [
            "hint",
            hint,
          ]);
        }
        await (await session.find(byTestId("channels-discard"))).click();
        assert.equal(await t1.property("value"), "500");

        // What the module can't take stays in the field, marked, and Write waits; what it
        // takes outside the usual range is only a warning.
        for (const [keys, shown, severity, text] of [
          ["0,4", "0,4", "error", "Below one step of 1 s; did you mean 0.4 s?"],
          [
            "300",
            "300",
            "error",
            "The module holds at most 255 s. Enter 1–180 s, step 1.",
          ],
          ["-3", "-3", "error", "Below 0. Enter 1–180 s, step 1."],
          [
            "200",
            "200",
            "warning",
            "Outside the usual 1–180 s; written as it is.",
          ],
        ]) {
          assert.equal(await retype(t2, keys, KEY.tab), shown, keys);
          assert.deepEqual(
            await noteOf(session, "channel-2", "t2"),
            [severity, text],
            keys,
          );
          assert.equal(
            await writeDisabled(session),
            severity === "error",
            keys,
          );
        }
        // Text that holds no number is marked while typed, and gives way to the value the
        // field held when it is left.
        await clearByKeys(t2);
        await typeKeys(t2, "x");
        assert.deepEqual(await noteOf(session, "channel-2", "t2"), [
          "error",
          "Not a number. Enter 1–180 s, step 1.",
        ]);
        assert.equal(await writeDisabled(session), true);
        await t2.sendKeys(KEY.tab);
        assert.equal(await t2.property("value"), "200");
        assert.equal(await writeDisabled(session), false);

        // 300 ms and 200 s go to the module as they are.
        assert.equal(await retype(t1, "250"), "300");
        const mark = await sim.mark();
        await (await session.find(byTestId("channels-write"))).click();
        await confirmReview(session);
        await sim.waitForLog((l) => l === "rx X", { after: mark });
        const received = (await sim.logLines())
          .slice(mark)
          .filter((l) => l.startsWith("rx "));
        // blink (4), inputs 0 and 1, t1 3 × 100 ms, t2 200 (0xC8) s.
        assert.deepEqual(received, ["rx z2@D@C@C@@LH@A@@@@", "rx X"]);
        await waitFor(
          async () =>
            (await headerButtons(session))[1].text === "Write & reboot",
          10_000,
          { what: "the write to end" },
        );
        assert.deepEqual(await session.findAll(byTestId("error-notice")), []);

        // A fraction that would store 0 in base "ms", in both languages.
        assert.equal(await retype(t1, "1,5", KEY.tab), "1,5");
        await unfocus(session);
        await screenshot("channels-invalid-en");
        await switchLanguage(session, "de", "Kanäle");
        assert.equal(await t1.property("value"), "1,5");
        assert.deepEqual(await noteOf(session, "channel-2", "t1"), [
          "error",
          "Kleiner als ein Schritt von 100 ms; meinten Sie 1,5 s?",
        ]);
        assert.deepEqual(await noteOf(session, "channel-2", "t2"), [
          "warning",
          "Außerhalb der üblichen 1–180 s; wird so geschrieben.",
        ]);
        await unfocus(session);
        await screenshot("channels-invalid-de");
      },
    );
  },
);

test(
  "input toggles explain their three states",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage({ entry: "channels" }, async ({ session }) => {
      const toggle = (bit) => session.find(byTestId(`channel-2-input-${bit}`));
      await waitFor(() => toggle(1), 5_000, { what: "channel 2" });
      const described = async (bit) => {
        const t = await toggle(bit);
        return [
          await t.attribute("aria-label"),
          await t.attribute("aria-pressed"),
          await t.attribute("title"),
        ];
      };
      const legend = () =>
        session.execute(
          `const legend = document.querySelector('[data-testid="input-legend"]');
           return [legend.firstElementChild.textContent.trim(),
             ...[...legend.querySelectorAll('[data-look]')].map(
               (e) => e.dataset.look + ': ' + e.textContent.trim().replace(/\\s+/g, ' '))];`,
        );
      assert.deepEqual(await legend(), [
        "A click steps an input: off → on → inverted → off.",
        "off: 0 off",
        "on: 0 on",
        "negated: ¬0 inverted",
      ]);

      // Input 1 of channel 2 is on; a click inverts it, the next switches it off, the
      // third on again.
      const steps = [];
      for (let n = 0; n < 4; n++) {
        steps.push(await described(1));
        if (n < 3) await (await toggle(1)).click();
      }
      assert.deepEqual(steps, [
        ["Input I1", "true", "Input I1: on. Click to invert it."],
        [
          "Input I1 inverted",
          "true",
          "Input I1: inverted (¬). Click to switch it off.",
        ],
        ["Input I1", "false", "Input I1: off. Click to switch it on."],
        ["Input I1", "true", "Input I1: on. Click to invert it."],
      ]);

      await switchLanguage(session, "de", "Kanäle");
      await (await toggle(1)).click();
      assert.deepEqual(await described(1), [
        "Eingang I1 invertiert",
        "true",
        "Eingang I1: invertiert (¬). Klicken schaltet ihn aus.",
      ]);
      assert.deepEqual(await legend(), [
        "Ein Klick schaltet einen Eingang weiter: aus → ein → invertiert → aus.",
        "off: 0 aus",
        "on: 0 ein",
        "negated: ¬0 invertiert",
      ]);
    });
  },
);

/** Scrolls the page to the cards of channels 4 to 7, as far down as they go. */
const scrollToRow2 = (session) =>
  session.execute(
    `document.querySelector('[data-testid="channel-7"]').scrollIntoView({ block: 'end' });`,
  );

/** The drawing under a card: its text alternative, and where its output changes level. */
async function pictureOf(session, index) {
  return session.execute(
    `const svg = document.querySelector('[data-testid="channel-${index}-timing"]');
     if (!svg) return null;
     const out = svg.querySelector('[data-testid="channel-${index}-timing-output"]');
     return {
       role: svg.getAttribute('role'),
       label: svg.getAttribute('aria-label'),
       title: svg.querySelector('title').textContent,
       kind: svg.dataset.kind,
       edges: out.dataset.edges.split(' ').map(Number),
       breaks: svg.querySelectorAll('[data-testid="channel-${index}-timing-break"]').length,
     };`,
  );
}

test(
  "a channel's picture follows every key typed into its times, its inputs and its function",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels" },
      async ({ session, screenshot }) => {
        const inCard = (id) =>
          session.find(`${byTestId("channel-2")} ${byTestId(id)}`);
        await waitFor(() => pictureOf(session, 2), 5_000, {
          what: "channel 2's picture",
        });
        // Blink on inputs 0 and 1: 500 ms on, 2 s off, twice, between two idle 500 ms.
        const before = await pictureOf(session, 2);
        assert.deepEqual(
          { ...before, edges: undefined },
          {
            role: "img",
            label:
              "Output O2: blinks 500 ms on, 2 s off while its input signal (I0, I1) is on.",
            title:
              "Output O2: blinks 500 ms on, 2 s off while its input signal (I0, I1) is on.",
            kind: "timed",
            edges: undefined,
            breaks: 0,
          },
        );
        // The second row: period, both pulses, and "None" as a flat line.
        await scrollToRow2(session);
        await screenshot("channels-pictures-row2-en");

        // To scale: the pulse is a quarter of the pause.
        const widths = (edges) => edges.slice(1).map((x, i) => x - edges[i]);
        const [pulse, pause] = widths(before.edges);
        assert.ok(Math.abs(pulse / pause - 0.25) < 0.01, `${pulse} / ${pause}`);

        // t1 typed key by key: the words and the drawing follow each key.
        const t1 = await inCard("time-t1-value");
        await clearByKeys(t1);
        const labels = [];
        for (const key of "1500") {
          await t1.sendKeys(key);
          await waitFor(
            async () => (await pictureOf(session, 2)).label !== labels.at(-1),
            2_000,
            { what: `the picture after "${key}"` },
          ).catch(() => {});
          labels.push((await pictureOf(session, 2)).label);
        }
        assert.deepEqual(
          labels.map((l) => l.match(/blinks (.*) on,/)?.[1]),
          // "1" and "15" are below one step of 100 ms: the field refuses them, so the channel
          // and its picture keep 500 ms; "150" stores 200 ms, "1500" 1500 ms.
          ["500 ms", "500 ms", "200 ms", "1500 ms"],
        );
        const after = await pictureOf(session, 2);
        const [pulse2, pause2] = widths(after.edges);
        assert.ok(
          Math.abs(pulse2 / pause2 - 0.75) < 0.01,
          `${pulse2} / ${pause2}`,
        );

        // A pause of 3 h next to the pulse: the axis breaks, and the pulse stays visible.
        await choose(await inCard("time-t2-base"), "h");
        assert.equal(await retype(await inCard("time-t2-value"), "3"), "3");
        await waitFor(
          async () => (await pictureOf(session, 2)).breaks === 2,
          2_000,
          { what: "the broken axis" },
        );
        const broken = await pictureOf(session, 2);
        assert.match(broken.label, /blinks 1500 ms on, 3 h off/);
        const [pulse3] = widths(broken.edges);
        assert.ok(pulse3 >= 12, `a pulse ${pulse3} units wide`);
        await unfocus(session);
        await screenshot("channels-pictures-en");

        // Input 1 off and input 0 inverted: one inverted input, in words too.
        await (await session.find(byTestId("channel-2-input-1"))).click();
        await (await session.find(byTestId("channel-2-input-1"))).click();
        await (await session.find(byTestId("channel-2-input-0"))).click();
        await waitFor(
          async () =>
            /input I0 is off/.test((await pictureOf(session, 2)).label),
          2_000,
          { what: "the inverted input in words" },
        );

        // A function without timing: a flat line with its name.
        await choose(await inCard("channel-2-func"), "cross");
        await waitFor(
          async () => (await pictureOf(session, 2)).kind === "idle",
          2_000,
          { what: "the flat line" },
        );
        assert.equal(
          (await pictureOf(session, 2)).label,
          "Output O2: Remote / cross, no timing.",
        );
        assert.equal(
          await textOf(session, "channel-2-timing-name"),
          "Remote / cross",
        );
        await (await session.find(byTestId("channels-discard"))).click();
        await waitFor(
          async () => (await pictureOf(session, 2)).label === before.label,
          2_000,
          { what: "the module's channel again" },
        );
        await switchLanguage(session, "de", "Kanäle");
        assert.equal(
          (await pictureOf(session, 2)).label,
          "Ausgang O2: blinkt 500 ms ein, 2 s aus, solange sein Eingangssignal (I0, I1) anliegt.",
        );
        await unfocus(session);
        await scrollToRow2(session);
        await screenshot("channels-pictures-row2-de");
      },
    );
  },
);

/** The test id of the element that has the focus, or its tag name when it has none. */
const focused = (session) =>
  session.execute(
    `const e = document.activeElement;
     return e?.dataset?.testid ?? e?.id ?? e?.tagName.toLowerCase() ?? null;`,
  );

/** The look of input `bit` of channel `index` ("off", "on", "negated"). */
const inputLookOf = async (session, index, bit) =>
  (await session.find(byTestId(`channel-${index}-input-${bit}`))).attribute(
    "data-look",
  );

const nextLook = { off: "on", on: "negated", negated: "off" };

test(
  "the keyboard walks a channel card: function, one stop for the inputs, the times",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage({ entry: "channels" }, async ({ session }) => {
      await waitFor(() => session.find(byTestId("channel-7-func")), 5_000, {
        what: "the last channel card",
      });
      // Both times in use, so that both rows take the focus.
      await choose(await session.find(byTestId("channel-0-func")), "blink");
      await session.execute(
        "document.querySelector('[data-testid=\"channel-0-func\"]').focus();",
      );
      const tabTo = async (expected, keys = [KEY.tab]) => {
        await press(session, ...keys);
        assert.equal(await focused(session), expected, keys.join("+"));
      };

      await tabTo("channel-0-input-0");
      const group = await session.find(byTestId("channel-0-inputs"));
      assert.equal(await group.attribute("role"), "toolbar");
      assert.equal(await group.attribute("aria-label"), "Inputs of output O0");

      await tabTo("channel-0-input-1", [KEY.right]);
      await tabTo("channel-0-input-2", [KEY.right]);
      // Space and Enter step the input as a click does, and the focus stays on it.
      const start = await inputLookOf(session, 0, 2);
      let look = start;
      for (const key of [KEY.space, KEY.enter, KEY.space]) {
        await press(session, key);
        look = nextLook[look];
        assert.equal(await inputLookOf(session, 0, 2), look, `after ${key}`);
        assert.equal(await focused(session), "channel-0-input-2");
      }
      assert.equal(look, start, "three steps come back to the start");

      const stepped = (await cardState(session, 0)).inputs;
      await tabTo("channel-0-input-7", [KEY.end]);
      await tabTo("channel-0-input-0", [KEY.right]);
      await tabTo("channel-0-input-7", [KEY.left]);
      await tabTo("channel-0-input-0", [KEY.home]);
      await tabTo("channel-0-input-1", [KEY.right]);
      // The arrows, Home and End move the focus only.
      assert.deepEqual((await cardState(session, 0)).inputs, stepped);

      await tabTo("time-t1-value");
      // Back into the strip lands on the input used last.
      await tabTo("channel-0-input-1", [KEY.shift, KEY.tab]);
      await tabTo("time-t1-value");
      await tabTo("time-t1-base");
      await tabTo("time-t2-value");
      await tabTo("time-t2-base");
      await tabTo("channel-1-func");
      await tabTo("channel-1-input-0");
    });
  },
);

test(
  "the channel page has a few tab stops per card: one for its eight inputs",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage({ entry: "channels" }, async ({ session }) => {
      await waitFor(() => session.find(byTestId("channel-7-func")), 5_000, {
        what: "the last channel card",
      });
      await session.execute(
        "document.querySelector('[data-testid=\"channel-0-func\"]').focus();",
      );
      // Walk with Tab until the focus comes back to where it started.
      const cardOf = () =>
        session.execute(
          `let e = document.activeElement;
           while (e && !/^channel-\\d$/.test(e.dataset?.testid ?? '')) e = e.parentElement;
           return e ? e.dataset.testid : 'outside';`,
        );
      const perCard = new Map();
      for (let i = 0; ; i++) {
        assert.ok(i < 200, "Tab goes round the page");
        await press(session, KEY.tab);
        if ((await focused(session)) === "channel-0-func") break;
        const card = await cardOf();
        perCard.set(card, (perCard.get(card) ?? 0) + 1);
      }
      perCard.set("channel-0", (perCard.get("channel-0") ?? 0) + 1);
      // The function, the inputs, and value and base of each time the function uses.
      const expected = await session.execute(
        `return [...Array(8).keys()].map((i) => {
           const card = document.querySelector('[data-testid="channel-' + i + '"]');
           return 2 + 2 * card.querySelectorAll('[data-used="true"]').length;
         });`,
      );
      assert.deepEqual(
        [...Array(8).keys()].map((i) => perCard.get(`channel-${i}`)),
        expected,
        JSON.stringify([...perCard]),
      );
      assert.ok(Math.max(...expected) <= 6);
    });
  },
);
