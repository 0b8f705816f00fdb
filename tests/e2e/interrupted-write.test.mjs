// A write that does not run to its end: the adapter pulled after the second channel line of
// "Write & reboot". The edit that never went out outlives the reconnect, the notice says per
// channel what arrived and that the module did not restart, and "Finish the write" reviews and
// writes what is left. A module that ignores the reset is "written, not restarted"; another
// module on the same port does not inherit the edits.

import assert from "node:assert/strict";
import { symlink } from "node:fs/promises";
import { test } from "node:test";
import { confirmReview, waitForReview } from "./app_dialogs.mjs";
import { skipWithoutApp } from "./harness.mjs";
import { retype } from "./keys.mjs";
import {
  byTestId,
  headerButtons,
  switchLanguage,
  textOf,
  unfocus,
  waitForStatus,
  withSimOnPage,
} from "./module-session.mjs";
import { startSim } from "./sim.mjs";
import { waitFor } from "./webdriver.mjs";

const present = async (session, id) =>
  (await session.findAll(byTestId(id))).length > 0;

const modifiedChannels = (session) =>
  session.execute(
    `return [...document.querySelectorAll('[data-testid^="channel-"][data-modified="true"]')]
       .map((c) => Number(c.dataset.testid.slice(8)));`,
  );

const timeField = (session, index) =>
  session.find(`${byTestId(`channel-${index}`)} ${byTestId("time-t1-value")}`);

/** What the module received after log line `mark`, as lines ("z2…", "X"). */
async function receivedSince(sim, mark) {
  return (await sim.logLines())
    .slice(mark)
    .filter((l) => l.startsWith("rx "))
    .map((l) => l.slice(3));
}

/** Waits for the check after a write to end in `kind`; returns its title. */
function verifyTitle(session, kind, timeoutMs = 15_000) {
  return waitFor(
    () =>
      session.execute(
        `const n = document.querySelector('[data-testid="channels-verify"]');
         if (!n || n.dataset.kind !== '${kind}') return null;
         return n.querySelector('[data-testid="channels-verify-title"]').textContent.trim();`,
      ),
    timeoutMs,
    { what: `the write's check to say "${kind}"` },
  );
}

// Output 1: on-delay 3 s → 5 s; output 2: blink pulse 500 → 800 ms; output 3: off-delay 10 → 20 s.
const EDITS = [
  [1, "5", "z1@B@B@E@A@@@@@@@@"],
  [2, "800", "z2@D@C@H@@@B@A@@@@"],
  [3, "20", "z3@C@HAD@A@@@@@@@@"],
];

test(
  "unplugged after the second channel line: the third edit is kept, the notice says what arrived, Finish the write completes it",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels" },
      async ({ session, screenshot, sim }) => {
        await waitFor(() => session.find(byTestId("channel-3")), 5_000);
        for (const [index, typed] of EDITS) {
          await retype(await timeField(session, index), typed);
        }
        assert.deepEqual(await modifiedChannels(session), [1, 2, 3]);

        const mark = await sim.mark();
        await (await session.find(byTestId("channels-write"))).click();
        const review = await waitForReview(session);
        assert.deepEqual(
          review.channels.map((c) => c.index),
          [1, 2, 3],
        );
        await confirmReview(session);

        // The adapter goes as soon as the module has the second line.
        await sim.waitForLog((l) => l.startsWith("rx z2"), { after: mark });
        await sim.control("unplug");
        await waitFor(() => present(session, "write-account"), 10_000, {
          what: "the account of the write",
        });
        const account =
          "Outputs O1–O2 written, output O3 not written; the module was not restarted, so it still runs its old settings.";
        assert.equal(await textOf(session, "write-account-text"), account);
        assert.equal(
          await textOf(session, "write-account-title"),
          "The write did not run to its end",
        );
        assert.deepEqual(
          (await receivedSince(sim, mark)).filter((l) => l !== "Q"),
          [EDITS[0][2], EDITS[1][2]],
        );
        // Out: the edit is there, and Finish waits for the module.
        assert.equal(
          await (
            await session.find(byTestId("write-account-finish"))
          ).property("disabled"),
          true,
        );
        assert.equal(
          await textOf(session, "write-account-waiting"),
          "The write can be finished once the module is connected and has reported.",
        );
        // Nor can the kept edits be discarded or written unseen meanwhile.
        assert.deepEqual(await headerButtons(session), [
          { text: "Discard", disabled: true },
          { text: "Write & reboot", disabled: true },
        ]);
        await unfocus(session);
        await screenshot("interrupted-write-waiting-en");

        // Back in: connected on its own, the module's reports do not take the third edit.
        await sim.control("replug");
        await waitForStatus(session, "connected", 15_000);
        await waitFor(
          async () =>
            (await present(session, "channel-3")) &&
            (await present(session, "channel-7")),
          10_000,
          { what: "the channels read again" },
        );
        await waitFor(
          async () => JSON.stringify(await modifiedChannels(session)) === "[3]",
          5_000,
          { what: "only output O3 modified" },
        );
        assert.equal(
          await (await timeField(session, 3)).property("value"),
          "20",
        );
        assert.equal(
          await (await timeField(session, 1)).property("value"),
          "5",
        );
        assert.equal(await textOf(session, "write-account-text"), account);
        const finish = await session.find(byTestId("write-account-finish"));
        await waitFor(
          async () => (await finish.property("disabled")) === false,
          5_000,
          {
            what: "Finish the write to be ready",
          },
        );
        await unfocus(session);
        await screenshot("interrupted-write-en");

        await switchLanguage(session, "de", "Kanäle");
        assert.equal(
          await textOf(session, "write-account-text"),
          "Ausgänge O1–O2 geschrieben, Ausgang O3 nicht geschrieben; das Modul wurde nicht neu gestartet und arbeitet daher noch mit seinen alten Einstellungen.",
        );
        assert.equal(
          await textOf(session, "write-account-finish"),
          "Schreiben abschließen",
        );
        await unfocus(session);
        await screenshot("interrupted-write-de");
        await switchLanguage(session, "en", "Channels");

        // Finish the write: the review holds only what is still pending.
        const again = await sim.mark();
        await (await session.find(byTestId("write-account-finish"))).click();
        const rest = await waitForReview(session);
        assert.deepEqual(
          rest.channels.map((c) => c.index),
          [3],
        );
        await confirmReview(session);
        assert.equal(await present(session, "write-account"), false);
        assert.equal(
          await verifyTitle(session, "verified"),
          "Written and verified",
        );
        assert.deepEqual(
          (await receivedSince(sim, again)).filter((l) => l !== "Q"),
          [EDITS[2][2], "X"],
        );
        assert.deepEqual(await modifiedChannels(session), []);

        // The module holds all three, as its own reports say after a fresh query.
        for (const [index, typed] of EDITS) {
          assert.equal(
            await (await timeField(session, index)).property("value"),
            typed,
          );
        }

        // The next edit ends "Written and verified".
        await retype(await timeField(session, 1), "6");
        assert.equal(await present(session, "channels-verify"), false);
      },
    );
  },
);

test(
  "a module that ignores the reset is reported as written, not restarted",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage(
      { entry: "channels" },
      async ({ session, screenshot, sim }) => {
        await waitFor(() => session.find(byTestId("channel-1")), 5_000);
        await sim.control("ignore-reset on");
        await retype(await timeField(session, 1), "5");
        const mark = await sim.mark();
        await (await session.find(byTestId("channels-write"))).click();
        await waitForReview(session);
        await confirmReview(session);
        assert.equal(
          await verifyTitle(session, "not_restarted"),
          "Written, not restarted",
        );
        assert.ok((await sim.logLines()).slice(mark).includes("reset-ignored"));
        assert.deepEqual(await modifiedChannels(session), []);
        await unfocus(session);
        await screenshot("not-restarted-en");
        await switchLanguage(session, "de", "Kanäle");
        assert.equal(
          await textOf(session, "channels-verify-title"),
          "Geschrieben, nicht neu gestartet",
        );
        await unfocus(session);
        await screenshot("not-restarted-de");
        await switchLanguage(session, "en", "Channels");

        // Told to take it now, "Restart the module" sends the reset alone.
        await sim.control("ignore-reset off");
        const again = await sim.mark();
        await (await session.find(byTestId("channels-verify-restart"))).click();
        await sim.waitForLog((l) => l === "announce", {
          after: again,
          timeoutMs: 10_000,
        });
        assert.deepEqual(
          (await receivedSince(sim, again)).filter((l) => l !== "Q"),
          ["X"],
        );
        await new Promise((r) => setTimeout(r, 3_500));
        assert.equal(await present(session, "write-account"), false);
      },
    );
  },
);

test(
  "a write held up by XOFF says which channel did not go out; once released, Finish the write completes it",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage({ entry: "channels" }, async ({ session, sim }) => {
      await waitFor(() => session.find(byTestId("channel-2")), 5_000);
      for (const [index, typed] of EDITS.slice(0, 2)) {
        await retype(await timeField(session, index), typed);
      }
      const mark = await sim.mark();
      await (await session.find(byTestId("channels-write"))).click();
      await waitForReview(session);
      await confirmReview(session);
      // The module's input is full after the first line: the second is held back.
      await sim.waitForLog((l) => l.startsWith("rx z1"), { after: mark });
      await sim.control("xoff");
      await waitFor(() => present(session, "write-account"), 15_000, {
        what: "the account of the write",
      });
      assert.equal(
        await textOf(session, "write-account-text"),
        "Output O1 written, output O2 not written; the module was not restarted, so it still runs its old settings.",
      );
      assert.equal(await present(session, "error-notice"), true);
      assert.deepEqual(await modifiedChannels(session), [2]);

      await sim.control("xon");
      const again = await sim.mark();
      await (await session.find(byTestId("write-account-finish"))).click();
      assert.deepEqual(
        (await waitForReview(session)).channels.map((c) => c.index),
        [2],
      );
      await confirmReview(session);
      assert.equal(
        await verifyTitle(session, "verified"),
        "Written and verified",
      );
      assert.deepEqual(
        (await receivedSince(sim, again)).filter((l) => l !== "Q"),
        [EDITS[1][2], "X"],
      );
    });
  },
);

test(
  "a watchdog write held up by XOFF is told as not written and is finished once released",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimOnPage({ entry: "watchdog" }, async ({ session, sim }) => {
      await waitFor(() => session.find(byTestId("watchdog-card")), 5_000);
      await retype(await session.find(byTestId("watchdog-timeout")), "1.5");
      await (await session.find(byTestId("watchdog-write"))).click();
      await waitForReview(session);
      await sim.control("xoff");
      await confirmReview(session);
      await waitFor(() => present(session, "write-account"), 15_000, {
        what: "the account of the write",
      });
      assert.equal(
        await textOf(session, "write-account-text"),
        "The watchdog was not written; the module keeps its old watchdog.",
      );

      await sim.control("xon");
      const again = await sim.mark();
      await (await session.find(byTestId("write-account-finish"))).click();
      await confirmReview(session);
      await waitFor(
        () =>
          session.execute(
            `return document.querySelector('[data-testid="watchdog-verify"]')?.dataset.kind === 'verified';`,
          ),
        15_000,
        { what: "the watchdog written and verified" },
      );
      assert.deepEqual(
        (await receivedSince(sim, again)).filter((l) => l !== "Q"),
        ["d@O@A"],
      );
      assert.equal(await present(session, "write-account"), false);
    });
  },
);

test(
  "another module on the same port does not inherit the kept edits, and the page says so",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    const other = await startSim({
      args: ["--tick-ms", "0", "--serial", "0,0,9,9,9,9"],
    });
    try {
      await withSimOnPage(
        { entry: "channels" },
        async ({ session, screenshot, sim }) => {
          await waitFor(() => session.find(byTestId("channel-3")), 5_000);
          await retype(await timeField(session, 3), "20");
          await sim.control("unplug");
          await waitFor(() => present(session, "connection-lost"), 5_000, {
            what: "the lost notice",
          });
          assert.equal(await present(session, "channels-waiting"), true);
          // Where the adapter was, another module answers now.
          await symlink(other.device, sim.link);
          await waitForStatus(session, "connected", 15_000);
          await waitFor(() => present(session, "edits-dropped"), 10_000, {
            what: "the word about the dropped edits",
          });
          assert.equal(
            await textOf(session, "edits-dropped"),
            `Another module answered on ${sim.link}. The edits kept from the lost connection were for the module before, so they were dropped; the editors show this module’s values.`,
          );
          await waitFor(() => present(session, "channel-7"), 10_000, {
            what: "the other module's channels",
          });
          assert.deepEqual(await modifiedChannels(session), []);
          assert.equal(
            await (await timeField(session, 3)).property("value"),
            "10",
          );
          await unfocus(session);
          await screenshot("edits-dropped-en");
        },
      );
    } finally {
      await other.stop();
    }
  },
);
