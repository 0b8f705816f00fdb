// Safe writes against the simulated module: the review before a write (only the checked
// channels go out; Esc sends nothing), the check of what the module reports afterwards (also
// when the module was changed behind the tool's back during its reboot), the watchdog's review,
// and the comparison of a preset with the module, which loads and sends nothing.

import assert from "node:assert/strict";
import { test } from "node:test";
import {
  KEY,
  clickDialogButton,
  typeKeys,
  waitForNoDialog,
  waitForReview,
} from "./app_dialogs.mjs";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { skipWithoutApp, withSimApp } from "./harness.mjs";
import { retype } from "./keys.mjs";
import {
  byTestId,
  choose,
  connectToSim,
  openPage,
  switchLanguage,
  textOf,
  unfocus,
  withSimOnPage,
} from "./module-session.mjs";
import { SIM_CHANNELS, SIM_WATCHDOG, waitForPath } from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

/** What the module received after log line `mark`, as lines ("z2…", "X"). */
async function receivedSince(sim, mark) {
  return (await sim.logLines())
    .slice(mark)
    .filter((l) => l.startsWith("rx "))
    .map((l) => l.slice(3));
}

/** Waits for the check after a write to end in `kind`; returns the notice's title and rows. */
async function verifyNotice(session, id, kind, timeoutMs = 15_000) {
  return waitFor(
    () =>
      session.execute(
        `const n = document.querySelector('[data-testid="${id}"]');
         if (!n || n.dataset.kind !== '${kind}') return null;
         return {
           title: n.querySelector('[data-testid="${id}-title"]').textContent.trim(),
           rows: [...n.querySelectorAll('[data-testid="${id}-row"]')].map((r) =>
             [...r.children].map((c) => c.textContent.trim())),
         };`,
      ),
    timeoutMs,
    { what: `the write's check to say "${kind}"` },
  );
}

/** A dialog that just opened may need a moment longer than the page to reach the screen. */
const settle = () => new Promise((r) => setTimeout(r, 700));

const modifiedChannels = (session) =>
  session.execute(
    `return [...document.querySelectorAll('[data-testid^="channel-"][data-modified="true"]')]
       .map((c) => Number(c.dataset.testid.slice(8)));`,
  );

/** Channel 2 from Blink on I0, I1 to Direct on I0 (input I1: on → negated → off). */
async function editChannel2(session) {
  await choose(await session.find(byTestId("channel-2-func")), "direct");
  const input1 = await session.find(byTestId("channel-2-input-1"));
  await input1.click();
  await input1.click();
}

// Direct, inputs I0, times as the module has them (500 ms, 2 s).
const CHANNEL_2_LINE = "z2@A@A@E@@@B@A@@@@";

test(
  "review: Esc sends nothing; an unchecked channel keeps its edit and only the checked one goes out, verified",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels" },
      async ({ session, screenshot, sim }) => {
        await waitFor(() => session.find(byTestId("channel-5")), 5_000);
        await editChannel2(session);
        await (await session.find(byTestId("channel-5-input-0"))).click();
        assert.deepEqual(await modifiedChannels(session), [2, 5]);

        const mark = await sim.mark();
        await (await session.find(byTestId("channels-write"))).click();
        const shown = await waitForReview(session);
        assert.deepEqual(shown, {
          title: "Write these changes to the module?",
          message:
            "Only the checked channels are written; unchecked ones keep their edits. The module reboots afterwards.",
          confirm: "Write & reboot",
          cancel: "Cancel",
          empty: null,
          channels: [
            {
              index: 2,
              checked: true,
              rows: [
                "Output O2 · Function: Blink (pulse / pause) → Direct",
                "Output O2 · Inputs: I0, I1 → I0",
              ],
            },
            {
              index: 5,
              checked: true,
              rows: ["Output O5 · Inputs: I5 → I0, I5"],
            },
          ],
          other: [],
        });
        await settle();
        await screenshot("review-dialog-en");

        // Esc: nothing goes out, the edits stay.
        await typeKeys(session, KEY.escape);
        await waitForNoDialog(session);
        assert.deepEqual(await modifiedChannels(session), [2, 5]);

        // Channel 5 unchecked with a click; Enter on the checkbox confirms.
        await (await session.find(byTestId("channels-write"))).click();
        await waitForReview(session);
        await (await session.find(byTestId("review-check-5"))).click();
        assert.equal((await waitForReview(session)).channels[1].checked, false);
        await typeKeys(session, KEY.enter);
        await waitForNoDialog(session);

        await sim.waitForLog((l) => l === "rx X", { after: mark });
        const notice = await verifyNotice(
          session,
          "channels-verify",
          "verified",
        );
        assert.equal(notice.title, "Written and verified");
        // The log shows the check's query after the reboot; before it, only channel 2.
        const received = await receivedSince(sim, mark);
        assert.deepEqual(received.slice(0, 2), [CHANNEL_2_LINE, "X"]);
        assert.ok(
          received.slice(2).every((l) => l === "Q"),
          received.join(" "),
        );
        assert.ok(received.includes("Q"));
        // Channel 5 was not written: its edit is still there.
        assert.deepEqual(await modifiedChannels(session), [5]);
        await unfocus(session);
        await screenshot("write-verified-en");

        await switchLanguage(session, "de", "Kanäle");
        assert.equal(
          await textOf(session, "channels-verify-title"),
          "Geschrieben und geprüft",
        );
        await screenshot("write-verified-de");

        // The review of what is left, in German; Cancel sends nothing.
        const before = await sim.mark();
        await (await session.find(byTestId("channels-write"))).click();
        const german = await waitForReview(session);
        assert.equal(german.title, "Diese Änderungen auf das Modul schreiben?");
        assert.equal(german.confirm, "Schreiben & Neustart");
        assert.deepEqual(german.channels, [
          {
            index: 5,
            checked: true,
            rows: ["Ausgang O5 · Eingänge: I5 → I0, I5"],
          },
        ]);
        await settle();
        await screenshot("review-dialog-de");
        await clickDialogButton(session, "dialog-cancel");
        await waitForNoDialog(session);
        await new Promise((r) => setTimeout(r, 300));
        assert.deepEqual(await receivedSince(sim, before), []);
      },
    );
  },
);

test(
  "verify: a channel changed behind the tool's back during the reboot shows as a difference; Write again mends it",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels" },
      async ({ session, screenshot, sim }) => {
        await waitFor(() => session.find(byTestId("channel-2")), 5_000);
        await editChannel2(session);
        const mark = await sim.mark();
        await (await session.find(byTestId("channels-write"))).click();
        await waitForReview(session);
        await typeKeys(session, KEY.enter);
        await sim.waitForLog((l) => l === "reboot", { after: mark });
        // Someone at the module: channel 2 now listens to input 7 only.
        await sim.control("store z2@AH@@E@@@B@A@@@@");

        const notice = await verifyNotice(
          session,
          "channels-verify",
          "mismatch",
        );
        assert.deepEqual(notice, {
          title: "Written, but the module reports other values",
          rows: [["Output O2 · Inputs", "I0", "I7"]],
        });
        // The module's value is what it reported; the edit is still what was sent.
        assert.deepEqual(await modifiedChannels(session), [2]);
        await unfocus(session);
        await screenshot("verify-mismatch-en");
        await switchLanguage(session, "de", "Kanäle");
        assert.deepEqual(
          (await verifyNotice(session, "channels-verify", "mismatch")).rows,
          [["Ausgang O2 · Eingänge", "I0", "I7"]],
        );
        await screenshot("verify-mismatch-de");

        const again = await sim.mark();
        await (await session.find(byTestId("channels-verify-again"))).click();
        const shown = await waitForReview(session);
        assert.deepEqual(shown.channels, [
          { index: 2, checked: true, rows: ["Ausgang O2 · Eingänge: I7 → I0"] },
        ]);
        await typeKeys(session, KEY.enter);
        assert.equal(
          (await verifyNotice(session, "channels-verify", "verified")).title,
          "Geschrieben und geprüft",
        );
        assert.deepEqual((await receivedSince(sim, again)).slice(0, 2), [
          CHANNEL_2_LINE,
          "X",
        ]);
        assert.deepEqual(await modifiedChannels(session), []);
      },
    );
  },
);

test(
  "the watchdog write is reviewed and verified; comparing a preset loads and sends nothing",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimOnPage({ entry: "watchdog" }, async ({ session, sim }) => {
      const timeout = await waitFor(() =>
        session.find(byTestId("watchdog-timeout")),
      );
      assert.equal(await retype(timeout, "1.5"), "1.5");
      const mark = await sim.mark();
      await (await session.find(byTestId("watchdog-write"))).click();
      const shown = await waitForReview(session);
      assert.deepEqual(
        [shown.message, shown.channels, shown.other, shown.confirm],
        [
          "The module takes the new watchdog settings at once.",
          [],
          ["Timeout: 5 s → 1.5 s"],
          "Write",
        ],
      );
      await typeKeys(session, KEY.enter);
      assert.equal(
        (await verifyNotice(session, "watchdog-verify", "verified")).title,
        "Written and verified",
      );
      assert.equal((await receivedSince(sim, mark))[0], "d@O@A");

      await openPage(session, "configs", "/configs");
      const compare = await waitFor(() =>
        session.find(
          `[data-testid="preset-row"][data-name="all-direct"] ${byTestId("compare-preset")}`,
        ),
      );
      const before = await sim.mark();
      await compare.click();
      const diff = await waitForReview(session);
      assert.equal(diff.cancel, null);
      assert.equal(diff.confirm, "Close");
      assert.ok(
        diff.channels.some((c) =>
          c.rows.includes("Output O1 · Function: Turn-on delay → Direct"),
        ),
        JSON.stringify(diff.channels),
      );
      assert.ok(diff.channels.every((c) => c.checked === null));
      await typeKeys(session, KEY.enter);
      await waitForNoDialog(session);
      // Nothing loaded, nothing sent.
      assert.equal(await textOf(session, "page-title"), "Configurations");
      await openPage(session, "channels", "/channels");
      assert.deepEqual(await modifiedChannels(session), []);
      assert.deepEqual(await receivedSince(sim, before), []);
    });
  },
);

test(
  "one reading of a channel's inputs: a change of an input under its negation is reviewed, compared, written and verified; a negate bit without its input is named in the protocol",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimApp({}, async ({ session, sim, configHome }) => {
      // Output 6 of the module: input 6, negated. The stored configuration keeps the negate
      // bit but drops the input: the same look on a channel card, another module.
      const stored = {
        version: 1,
        module_name: "",
        channels: SIM_CHANNELS.map((c, i) =>
          i === 6 ? { ...c, inputs: 0 } : c,
        ),
        watchdog: SIM_WATCHDOG,
      };
      const dir = join(configHome, "net.orlan.config", "configs");
      await mkdir(dir, { recursive: true });
      await writeFile(
        join(dir, "Input 6 off.json"),
        JSON.stringify(stored, null, 2),
      );
      // Output 0: input 0 with all eight negate bits, as a legacy file gives it.
      await sim.control("store z0@A@A@@@@@@@@@@OO");
      await connectToSim(session, sim);

      // The protocol names the negate bits without their input.
      await (
        await waitFor(() => session.find(byTestId("open-protocol")))
      ).click();
      await waitForPath(session, "/protocol");
      await waitFor(
        () =>
          session.execute(
            `const row = document.querySelector('[data-testid="protocol-channels"] tbody tr');
             return row?.cells[2].textContent.trim() ===
               '¬I0 (¬I1, ¬I2, ¬I3, ¬I4, ¬I5, ¬I6, ¬I7 without effect)';`,
          ),
        10_000,
        { what: "the protocol to word output O0's inputs" },
      );

      const row6 = "Output O6 · Inputs: ¬I6 → none (¬I6 without effect)";
      await openPage(session, "configs", "/configs");
      const compare = await waitFor(() =>
        session.find(
          `[data-testid="stored-row"][data-name="Input 6 off"] ${byTestId("compare-config")}`,
        ),
      );
      await compare.click();
      const diff = await waitForReview(session);
      assert.ok(
        diff.channels.some((c) => c.index === 6 && c.rows.includes(row6)),
        JSON.stringify(diff.channels),
      );
      await typeKeys(session, KEY.enter);
      await waitForNoDialog(session);

      await (
        await session.find(
          `[data-testid="stored-row"][data-name="Input 6 off"] ${byTestId("load-config")}`,
        )
      ).click();
      await waitFor(
        async () => (await textOf(session, "page-title")) === "Channels",
      );
      const mark = await sim.mark();
      await (await session.find(byTestId("channels-write"))).click();
      const shown = await waitForReview(session);
      assert.deepEqual(
        shown.channels.map((c) => [c.index, c.rows]),
        [
          [
            0,
            [
              "Output O0 · Inputs: ¬I0 (¬I1, ¬I2, ¬I3, ¬I4, ¬I5, ¬I6, ¬I7 without effect) → I0",
            ],
          ],
          [6, [row6]],
        ],
      );
      await typeKeys(session, KEY.enter);
      await waitForNoDialog(session);
      await sim.waitForLog((l) => l === "rx X", { after: mark });
      const received = await receivedSince(sim, mark);
      assert.ok(
        received.includes("z6@G@@@A@B@@@@@@D@"),
        JSON.stringify(received),
      );
      assert.equal(
        (await verifyNotice(session, "channels-verify", "verified")).title,
        "Written and verified",
      );
      assert.deepEqual(await modifiedChannels(session), []);
    });
  },
);

/** The review's drawings of channel `index`: the text alternative of each side, or null. */
const reviewPictures = (session, index) =>
  session.execute(
    `const box = document.querySelector('[data-testid="review-pictures-${index}"]');
     if (!box) return null;
     const side = (name) => {
       const svg = box.querySelector('[data-testid="review-timing-${index}-' + name + '"]');
       return svg ? svg.getAttribute('aria-label') : null;
     };
     return {
       headings: [...box.querySelectorAll('figcaption')].map((f) => f.textContent.trim()),
       before: side('before'),
       after: side('after'),
     };`,
  );

test(
  "review: each changed channel is drawn as the module has it and as it will be written",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels" },
      async ({ session, screenshot }) => {
        await waitFor(() => session.find(byTestId("channel-2")), 5_000);
        await editChannel2(session);
        // Channel 1's delay from 3 s to 8 s, typed.
        const t1 = await session.find(
          `${byTestId("channel-1")} ${byTestId("time-t1-value")}`,
        );
        assert.equal(await retype(t1, "8"), "8");

        await (await session.find(byTestId("channels-write"))).click();
        await waitForReview(session);
        const drawn = async () => ({
          1: await reviewPictures(session, 1),
          2: await reviewPictures(session, 2),
        });
        await waitFor(async () => (await drawn())[2]?.after, 5_000, {
          what: "the review's drawings",
        });
        assert.deepEqual(await drawn(), {
          1: {
            headings: ["Module", "New"],
            before:
              "Output O1: on 3 s after input I1 comes on; off when input I1 goes off.",
            after:
              "Output O1: on 8 s after input I1 comes on; off when input I1 goes off.",
          },
          2: {
            headings: ["Module", "New"],
            before:
              "Output O2: blinks 500 ms on, 2 s off while its input signal (I0, I1) is on.",
            after: "Output O2: on while input I0 is on.",
          },
        });
        // One time axis for both sides: the output of the longer delay rises later.
        const rises = await session.execute(
          `return ['before', 'after'].map((side) => Number(document
             .querySelector('[data-testid="review-timing-1-' + side + '-output"]')
             .dataset.edges.split(' ')[0]));`,
        );
        assert.ok(rises[1] > rises[0] * 1.5, rises.join(" → "));
        // Only the channels under review are drawn.
        assert.equal(await reviewPictures(session, 0), null);
        await settle();
        await screenshot("review-pictures-en");
        await typeKeys(session, KEY.escape);
        await waitForNoDialog(session);

        await switchLanguage(session, "de", "Kanäle");
        await (await session.find(byTestId("channels-write"))).click();
        await waitForReview(session);
        await waitFor(
          async () =>
            (await reviewPictures(session, 2))?.after?.startsWith("Ausgang"),
          5_000,
          { what: "the German drawings" },
        );
        assert.deepEqual(await reviewPictures(session, 2), {
          headings: ["Modul", "Neu"],
          before:
            "Ausgang O2: blinkt 500 ms ein, 2 s aus, solange sein Eingangssignal (I0, I1) anliegt.",
          after: "Ausgang O2: ein, solange Eingang I0 eingeschaltet ist.",
        });
        await settle();
        await screenshot("review-pictures-de");
        await typeKeys(session, KEY.escape);
        await waitForNoDialog(session);
      },
    );
  },
);
