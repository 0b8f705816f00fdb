// The question before a firmware update and the backup made before it: the confirmation
// names the checked file, the module and the backup; Cancel leaves the module alone; the
// module's settings are in the library before the module hears anything of the flash; after
// the flash (which leaves the simulated module with blank settings) Restore configuration puts
// the backup into the editors and reviews all that differs at once: Cancel leaves it there,
// confirming writes the name, the watchdog and the channels with one reset, and checks them.
// Unplugged part-way, the restore says what arrived and Finish the write completes it. A
// record the bootloader refuses leaves the module there: Flash again sends the kept file
// without a connection, and the backup made before the failed attempt is offered once the
// module runs its firmware again.

import assert from "node:assert/strict";
import { readdir, readFile, stat } from "node:fs/promises";
import { basename, join } from "node:path";
import { test } from "node:test";
import { chooseFile } from "./gtk_dialogs.mjs";
import {
  KEY,
  clickDialogButton,
  confirmReview,
  typeKeys,
  waitForDialog,
  waitForNoDialog,
  waitForReview,
} from "./app_dialogs.mjs";
import { skipWithoutApp, withFlashBench } from "./flash_bench.mjs";
import {
  SIM_CHANNELS,
  SIM_WATCHDOG,
  byTestId,
  chooseLanguage,
  historyRows,
  openPage,
  textOf,
} from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

const NAME = /^backup R8IOA \d{4}-\d\d-\d\d \d\d-\d\d(-\d+)?$/;

/** The stored configurations by name. */
async function library(configHome) {
  const dir = join(configHome, "net.orlan.config", "configs");
  const names = await readdir(dir).catch(() => []);
  return names
    .filter((n) => n.endsWith(".json"))
    .map((n) => basename(n, ".json"));
}

const flashState = (session) =>
  session.execute(`
    const q = (id) => document.querySelector('[data-testid="' + id + '"]');
    return q('flash-done') ? 'done' : q('flashing') ? 'flashing' : q('flash') ? 'idle' : 'none';`);

/** Opens the confirmation as a person does: Flash, then the file in the file chooser. */
async function askToFlash(session, file, dialogTitle = "Open File") {
  await (await session.find(byTestId("flash"))).click();
  await chooseFile(dialogTitle, file);
  return waitForDialog(session);
}

/** Which channel cards show as modified. */
const modifiedChannels = (session) =>
  session.execute(`
    return [...Array(8).keys()].filter((i) =>
      document.querySelector('[data-testid="channel-' + i + '"]')?.dataset.modified === 'true');`);

/** Waits for the check after a restore to end; returns its outcome ("verified", …). */
const restoreCheck = (session) =>
  waitFor(
    () =>
      session.execute(`
        const n = document.querySelector('[data-testid="restore-verify"]');
        return n && n.dataset.kind !== 'checking' ? n.dataset.kind : null;`),
    20_000,
    { what: "the check after the restore" },
  );

test(
  "the confirmation names file, module and backup; the backup is stored before the module hears of the flash; Restore configuration reviews it all at once, Cancel keeps it in the editors, confirming writes it with one reset",
  { skip: skipWithoutApp, timeout: 180_000 },
  () =>
    withFlashBench(
      11,
      ["--flash-clears-settings"],
      async ({ session, screenshot, sim, configHome, file, lines }) => {
        const size = (await stat(file)).size;
        await waitFor(
          async () =>
            (await textOf(session, "module-serial")) === "00:00:01:23:45:67",
          10_000,
          { what: "the module's report" },
        );
        await openPage(session, "firmware", "/firmware");

        // The confirmation: the file as checked, the module, and the backup's name.
        const before = await sim.mark();
        const question = await askToFlash(session, file);
        assert.equal(question.title, "Flash this firmware?");
        assert.equal(
          question.message,
          "Check the file and the module. Nothing is sent to the module until you choose Flash.",
        );
        assert.deepEqual(question.details.slice(0, 2), [
          `image.hex · ${size} bytes · ${lines.length} records`,
          "R8IOA · serial 00:00:01:23:45:67 · firmware 2.14",
        ]);
        const said =
          /^The module’s settings are stored first, as “(.+)”\.$/.exec(
            question.details[2],
          );
        assert.ok(said, question.details[2]);
        assert.match(said[1], NAME);
        assert.deepEqual(
          [question.confirm, question.cancel],
          ["Flash", "Cancel"],
        );
        await screenshot("flash-confirm-backup-en");

        // Cancel: nothing goes to the module and nothing is stored.
        await typeKeys(session, KEY.escape);
        await waitForNoDialog(session);
        await new Promise((r) => setTimeout(r, 1_500));
        assert.deepEqual((await sim.logLines()).slice(before), []);
        assert.deepEqual(await library(configHome), []);
        assert.equal(await flashState(session), "idle");
        assert.equal(
          await (
            await session.find(byTestId("connection-panel"))
          ).attribute("data-status"),
          "connected",
        );

        // Behind the tool's back the module is given another name: the backup keeps the one
        // the page last heard.
        await sim.control("store nPump hall");
        // In German, confirmed: the backup is there before the link lets go of the module
        // ("close"), before the restart ("rx X") and before the first bootloader byte.
        await chooseLanguage(session, "de", "Firmware flashen…", "flash");
        const mark = await sim.mark();
        const german = await askToFlash(session, file, "Datei öffnen");
        assert.equal(german.title, "Diese Firmware flashen?");
        assert.equal(
          german.details[0],
          `image.hex · ${size} Bytes · ${lines.length} Datensätze`,
        );
        assert.equal(
          german.details[1],
          "R8IOA · Seriennummer 00:00:01:23:45:67 · Firmware 2.14",
        );
        const named =
          /^Die Einstellungen des Moduls werden zuerst als „(.+)“ gespeichert\.$/.exec(
            german.details[2],
          );
        assert.ok(named, german.details[2]);
        const backup = named[1];
        assert.match(backup, NAME);
        assert.deepEqual(
          [german.confirm, german.cancel],
          ["Flashen", "Abbrechen"],
        );
        await screenshot("flash-confirm-backup-de");
        await clickDialogButton(session, "dialog-confirm");

        const touched = await waitFor(
          async () => {
            const seen = (await sim.logLines())
              .slice(mark)
              .find((l) => l === "close" || l === "rx X" || l === "boot-probe");
            if (seen === undefined) return null;
            return { line: seen, stored: await library(configHome) };
          },
          10_000,
          { what: "the module to be touched by the flash", interval: 5 },
        );
        assert.deepEqual(touched.stored, [backup], `at "${touched.line}"`);
        const stored = JSON.parse(
          await readFile(
            join(configHome, "net.orlan.config", "configs", `${backup}.json`),
            "utf8",
          ),
        );
        assert.deepEqual(stored.channels, SIM_CHANNELS);
        assert.deepEqual(stored.watchdog, SIM_WATCHDOG);
        assert.equal(stored.module_name, "Bench module");

        await waitFor(
          async () => (await flashState(session)) === "done",
          30_000,
          {
            what: "the flash to end",
          },
        );
        assert.deepEqual(await sim.records(), lines);

        // Back on the module (now with blank settings): the backup is offered.
        await waitFor(() => session.find(byTestId("restore-offer")), 15_000, {
          what: "the offer to restore the backup",
        });
        assert.equal(
          await textOf(session, "restore-text"),
          `Die Einstellungen des Moduls von vor dem Update sind als „${backup}“ gespeichert. Das Update kann sie zurückgesetzt haben.`,
        );
        assert.equal(
          await textOf(session, "restore-backup"),
          "Konfiguration wiederherstellen",
        );
        await screenshot("restore-configuration-de");
        await chooseLanguage(
          session,
          "en",
          "Restore configuration",
          "restore-backup",
        );
        assert.equal(
          await textOf(session, "restore-text"),
          `The module’s settings from before the update are stored as “${backup}”. The update may have reset them.`,
        );
        await screenshot("restore-configuration-en");

        // Restore: the backup goes into the editors, then one review of all that differs.
        const quiet = await sim.mark();
        await (await session.find(byTestId("restore-backup"))).click();
        const review = await waitForReview(session);
        assert.equal(review.title, `Restore “${backup}” on the module?`);
        assert.equal(
          review.message,
          "Everything listed is written in one go: the name and the watchdog first, then the channels. The module reboots once, at the end.",
        );
        assert.deepEqual(
          [review.confirm, review.cancel],
          ["Restore & reboot", "Cancel"],
        );
        assert.deepEqual(review.other, [
          'Name: "Pump hall" → "Bench module"',
          "Timeout: 0 s → 5 s",
          "Activate outputs: none → O0",
        ]);
        // The blank module differs from the backup on every channel it used, each shown
        // with its pictures before and after.
        const used = SIM_CHANNELS.flatMap((c, i) =>
          c.func === "null" ? [] : [i],
        );
        assert.deepEqual(
          review.channels.map((c) => c.index),
          used,
        );
        assert.deepEqual(review.channels[2].rows, [
          "Output O2 · Function: None → Blink (pulse / pause)",
          "Output O2 · Inputs: none → I0, I1",
          "Output O2 · Pulse (t1): 0 ms → 500 ms",
          "Output O2 · Pause (t2): 0 ms → 2 s",
        ]);
        assert.deepEqual(
          await session.execute(
            `return [...document.querySelectorAll('[data-testid^="review-pictures-"]')]
                 .map((p) => Number(p.dataset.testid.slice('review-pictures-'.length)));`,
          ),
          used,
        );
        await screenshot("restore-review-en");

        // Cancel: nothing is sent, the backup waits in the editors.
        await typeKeys(session, KEY.escape);
        await waitForNoDialog(session);
        await waitFor(() => session.find(byTestId("restored")), 5_000, {
          what: "the note that the backup is loaded",
        });
        assert.equal(
          await textOf(session, "restored"),
          `“${backup}” is loaded into the editors. Nothing is sent to the module until you restore it here in one go, or write it on the Module, Channels and Watchdog pages.`,
        );
        assert.match(
          await textOf(session, "load-note-text"),
          new RegExp(`^“${backup}” loaded: `),
        );
        await openPage(session, "channels", "/channels");
        await waitFor(
          async () => (await modifiedChannels(session)).length > 0,
          5_000,
          { what: "the restored channels" },
        );
        assert.deepEqual(await modifiedChannels(session), used);
        assert.equal(
          await session.execute(
            `return document.querySelector('[data-testid="channel-2-func"]').value;`,
          ),
          "blink",
        );
        assert.deepEqual(
          (await sim.logLines())
            .slice(quiet)
            .filter((l) => l.startsWith("rx ")),
          [],
        );

        // Again, in German, confirmed: one write of it all, with one reset at its end.
        await openPage(session, "firmware", "/firmware");
        await chooseLanguage(
          session,
          "de",
          "Konfiguration wiederherstellen",
          "restore-backup",
        );
        const written = await sim.mark();
        await (await session.find(byTestId("restore-backup"))).click();
        const reviewDe = await waitForReview(session);
        assert.equal(
          reviewDe.title,
          `„${backup}“ auf dem Modul wiederherstellen?`,
        );
        assert.equal(
          reviewDe.message,
          "Alles Aufgeführte wird in einem Zug geschrieben: zuerst der Name und der Watchdog, dann die Kanäle. Das Modul startet einmal neu, am Ende.",
        );
        assert.deepEqual(
          [reviewDe.confirm, reviewDe.cancel],
          ["Wiederherstellen & Neustart", "Abbrechen"],
        );
        assert.equal(reviewDe.other[2], "Ausgänge aktivieren: keine → O0");
        assert.deepEqual(
          reviewDe.channels.map((c) => c.index),
          used,
        );
        await screenshot("restore-review-de");
        await confirmReview(session);
        assert.equal(await restoreCheck(session), "verified");
        assert.equal(
          await textOf(session, "restore-verify-title"),
          "Geschrieben und geprüft",
        );
        // The name, the watchdog, each used channel, and exactly one reset, last.
        const sent = (await sim.logLines())
          .slice(written)
          .filter((l) => l.startsWith("rx ") && l !== "rx Q")
          .map((l) => l.slice(3));
        assert.deepEqual(
          sent.map((l) => l.slice(0, 2)),
          ["nB", "dC", ...used.map((i) => `z${i}`), "X"],
        );
        assert.equal(sent[0], "nBench module");
        assert.deepEqual(await session.findAll(byTestId("restore-offer")), []);
        assert.deepEqual(await session.findAll(byTestId("load-note")), []);
        // Another flash stays at hand.
        assert.equal(
          await (await session.find(byTestId("flash"))).property("disabled"),
          false,
        );
        await screenshot("restore-verified-de");
        await chooseLanguage(session, "en", "Flash firmware…", "flash");
        assert.equal(
          await textOf(session, "restore-verify-title"),
          "Written and verified",
        );
        await screenshot("restore-verified-en");
        await openPage(session, "channels", "/channels");
        await session.find(byTestId("channel-6"));
        assert.deepEqual(await modifiedChannels(session), []);
        // The module's history keeps the restore as one, after the writes and checks it made.
        await openPage(session, "module", "/");
        await waitFor(
          async () =>
            (await historyRows(session, "module-history-list"))[0]?.[0] ===
            "restore",
          10_000,
          { what: "the restore in the module's history" },
        );
        assert.deepEqual(
          (await historyRows(session, "module-history-list"))[0],
          ["restore", "sent"],
        );
      },
      "orlan-firmware-backup-",
    ),
);

const connectionStatus = async (session) =>
  (await session.find(byTestId("connection-panel"))).attribute("data-status");

test(
  "unplugged during Restore configuration: the account says what of the name, the watchdog and the channels arrived; Finish the write completes it",
  { skip: skipWithoutApp, timeout: 180_000 },
  () =>
    withFlashBench(
      11,
      ["--flash-clears-settings"],
      async ({ session, screenshot, sim, file }) => {
        await waitFor(
          async () =>
            (await textOf(session, "module-serial")) === "00:00:01:23:45:67",
          10_000,
          { what: "the module's report" },
        );
        await openPage(session, "firmware", "/firmware");
        await sim.control("store nPump hall");
        await askToFlash(session, file);
        await typeKeys(session, KEY.enter);
        await waitForNoDialog(session);
        await waitFor(() => session.find(byTestId("restore-offer")), 45_000, {
          what: "the offer to restore the backup",
        });

        // The adapter goes once the module has the second channel line.
        const mark = await sim.mark();
        await (await session.find(byTestId("restore-backup"))).click();
        await confirmReview(session);
        await sim.waitForLog((l) => l.startsWith("rx z1"), {
          after: mark,
          timeoutMs: 10_000,
        });
        await sim.control("unplug");
        await waitFor(() => session.find(byTestId("write-account")), 10_000, {
          what: "the account of the restore",
        });
        assert.equal(
          await textOf(session, "write-account-text"),
          "The module name written, the watchdog written, outputs O0–O1 written, outputs O2–O6 not written; the module was not restarted, so it still runs its old settings.",
        );
        assert.equal(
          (await sim.logLines()).slice(mark).filter((l) => l === "rx X").length,
          0,
        );
        await screenshot("restore-cut-en");
        await chooseLanguage(
          session,
          "de",
          "Schreiben abschließen",
          "write-account-finish",
        );
        assert.equal(
          await textOf(session, "write-account-text"),
          "Der Modulname geschrieben, der Watchdog geschrieben, Ausgänge O0–O1 geschrieben, Ausgänge O2–O6 nicht geschrieben; das Modul wurde nicht neu gestartet und arbeitet daher noch mit seinen alten Einstellungen.",
        );
        await screenshot("restore-cut-de");
        await chooseLanguage(
          session,
          "en",
          "Finish the write",
          "write-account-finish",
        );

        // Back in, connected on its own: Finish reviews only what did not arrive.
        await sim.control("replug");
        await waitFor(
          async () => (await connectionStatus(session)) === "connected",
          15_000,
          {
            what: "the connection made again",
          },
        );
        const finish = await session.find(byTestId("write-account-finish"));
        await waitFor(
          async () => (await finish.property("disabled")) === false,
          10_000,
          {
            what: "Finish the write to be ready",
          },
        );
        const again = await sim.mark();
        await finish.click();
        const rest = await waitForReview(session);
        assert.deepEqual(
          rest.channels.map((c) => c.index),
          [2, 3, 4, 5, 6],
        );
        assert.deepEqual(rest.other, []);
        await confirmReview(session);
        assert.equal(await restoreCheck(session), "verified");
        assert.deepEqual(await session.findAll(byTestId("write-account")), []);
        assert.deepEqual(
          (await sim.logLines())
            .slice(again)
            .filter((l) => l.startsWith("rx ") && l !== "rx Q")
            .map((l) => l.slice(3, 5)),
          ["z2", "z3", "z4", "z5", "z6", "X"],
        );
      },
      "orlan-restore-cut-",
    ),
);

test(
  "a record the bootloader refuses leaves the file to flash again without a connection; the backup is offered after that flash",
  { skip: skipWithoutApp, timeout: 180_000 },
  () =>
    withFlashBench(
      11,
      ["--flash-clears-settings", "--boot-reply-on", "3=0x15"],
      async ({ session, screenshot, sim, configHome, file, lines }) => {
        await waitFor(
          async () =>
            (await textOf(session, "module-serial")) === "00:00:01:23:45:67",
          10_000,
          { what: "the module's report" },
        );
        await openPage(session, "firmware", "/firmware");
        const question = await askToFlash(session, file);
        const backup = /“(.+)”/.exec(question.details[2])[1];
        await typeKeys(session, KEY.enter);
        await waitForNoDialog(session);

        // Record 3 refused: the module waits in its bootloader, the link is gone.
        await waitFor(
          () => session.find(byTestId("flash-unfinished")),
          30_000,
          {
            what: "the unfinished flash",
          },
        );
        assert.deepEqual(await sim.records(), lines.slice(0, 3));
        assert.equal(
          await (
            await session.find(byTestId("connection-panel"))
          ).attribute("data-status"),
          "disconnected",
        );
        assert.match(await textOf(session, "error-notice"), /line 3\b.*0x15/);
        assert.equal(
          await textOf(session, "flash-unfinished-hint"),
          `The module on ${sim.link} waits in its bootloader. Flashing a correct file finishes the update.`,
        );
        assert.equal(
          await textOf(session, "flash-unfinished-file"),
          `Flash again sends image.hex (${lines.length} lines) to ${sim.link} once more; no connection is needed for it.`,
        );
        assert.equal(
          await textOf(session, "flash-unfinished-backup"),
          `The settings from before the update are stored as “${backup}”. They can be restored once the module runs its firmware again: Restore configuration is offered after the next successful flash.`,
        );
        assert.deepEqual(await library(configHome), [backup]);
        const again = await session.find(byTestId("flash-again"));
        assert.equal(await again.property("disabled"), false);
        assert.equal(await again.text(), "Flash again");
        // Another file needs the module's report first: that button waits for a connection.
        assert.equal(
          await (await session.find(byTestId("flash"))).property("disabled"),
          true,
        );
        assert.deepEqual(await session.findAll(byTestId("restore-offer")), []);
        await screenshot("flash-unfinished-en");

        await chooseLanguage(session, "de", "Erneut flashen", "flash-again");
        assert.equal(
          await textOf(session, "flash-unfinished-hint"),
          `Das Modul an ${sim.link} wartet in seinem Bootloader. Flashen Sie eine korrekte Datei, um das Update abzuschließen.`,
        );
        await screenshot("flash-unfinished-de");
        await chooseLanguage(session, "en", "Flash again", "flash-again");
        // The page stays reachable without a connection while the flash can be finished.
        await openPage(session, "configs", "/configs");
        await openPage(session, "firmware", "/firmware");
        await session.find(byTestId("flash-unfinished"));

        // The next session takes every record: Flash again, without a file chooser.
        await sim.control("boot-faults-off");
        await (await session.find(byTestId("flash-again"))).click();
        await waitFor(() => session.find(byTestId("flash-done")), 30_000, {
          what: "the second flash to end",
        });
        assert.deepEqual(await sim.records(), [...lines.slice(0, 3), ...lines]);
        assert.deepEqual(
          await library(configHome),
          [backup],
          "no second backup",
        );

        // Back on the module: the backup from before the failed attempt is offered.
        await waitFor(() => session.find(byTestId("restore-offer")), 15_000, {
          what: "the offer to restore the backup",
        });
        assert.equal(
          await textOf(session, "restore-text"),
          `The module’s settings from before the update are stored as “${backup}”. The update may have reset them.`,
        );
        assert.deepEqual(
          await session.findAll(byTestId("flash-unfinished")),
          [],
        );
      },
      "orlan-firmware-again-",
    ),
);
