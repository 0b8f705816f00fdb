// The firmware page against the simulated module and its bootloader: a flash with the
// bootloader search, line progress and Done; the question about unwritten edits; a file
// dialog closed without a file; a bootloader that never answers, cancelled, whose backup is
// offered afterwards all the same; a record that is never acknowledged; leaving the page
// during a flash and coming back; closing the window during a flash; a module left in its
// bootloader, recognised on connect.

import assert from "node:assert/strict";
import { test } from "node:test";
import {
  cancelFileDialog,
  chooseFile,
  openFileWith,
  windowsTitled,
} from "./gtk_dialogs.mjs";
import {
  KEY,
  clickDialogButton,
  mainWindowShown,
  requestWindowClose,
  typeKeys,
  waitForDialog,
  waitForNoDialog,
} from "./app_dialogs.mjs";
import { skipWithoutApp, withSimApp, withTempDir } from "./harness.mjs";
import { hexFile, hexLines } from "./hex_image.mjs";
import { withFlashBench } from "./flash_bench.mjs";
import {
  byTestId,
  chooseLanguage,
  connectTo,
  connectToSim,
  headerButtonTexts,
  openPage,
  textOf,
  waitForPath,
} from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

/** Starts recording every status text and bar state the page shows while flashing. */
function watchProgress(session) {
  return session.execute(`
    window.__flashSeen = { status: [], bars: [] };
    const note = () => {
      const status = document.querySelector('[data-testid="flash-status"]');
      const bar = document.querySelector('[data-testid="progress-bar"]');
      const seen = window.__flashSeen;
      if (status && seen.status.at(-1) !== status.textContent.trim())
        seen.status.push(status.textContent.trim());
      if (bar && seen.bars.at(-1) !== bar.dataset.state) seen.bars.push(bar.dataset.state);
    };
    new MutationObserver(note).observe(document.body, {
      subtree: true, childList: true, characterData: true, attributes: true,
    });`);
}

/** Confirms the question before flashing as a person does: with Enter. */
async function confirmFlash(session) {
  const question = await waitForDialog(session);
  assert.ok(
    ["Flash this firmware?", "Diese Firmware flashen?"].includes(
      question.title,
    ),
    question.title,
  );
  await typeKeys(session, KEY.enter);
  await waitForNoDialog(session);
}

const flashState = (session) =>
  session.execute(`
    const q = (id) => document.querySelector('[data-testid="' + id + '"]');
    return q('flash-done') ? 'done' : q('flashing') ? 'flashing' : q('flash') ? 'idle' : 'none';`);

function waitForFlashState(session, state, timeoutMs = 10_000) {
  return waitFor(async () => (await flashState(session)) === state, timeoutMs, {
    what: `the firmware page to be ${state}`,
  });
}

test(
  "a HEX file is flashed line by line; Done offers Reconnect and another flash",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withFlashBench(
      11,
      [],
      async ({ session, screenshot, sim, file, lines }) => {
        await openPage(session, "firmware", "/firmware");
        assert.deepEqual(await headerButtonTexts(session), []);
        await screenshot("firmware-en");

        // Closing the file dialog without a file: back to idle, still connected, no error.
        await (await session.find(byTestId("flash"))).click();
        await cancelFileDialog("Open File");
        await waitForFlashState(session, "idle");
        assert.equal(
          await (
            await session.find(byTestId("connection-panel"))
          ).attribute("data-status"),
          "connected",
        );
        assert.deepEqual(await session.findAll(byTestId("error-notice")), []);

        // No unwritten edits: no question, straight to the file.
        await watchProgress(session);
        await openFileWith(session, "flash", file);
        await confirmFlash(session);
        await waitForFlashState(session, "done", 30_000);
        const seen = await session.execute("return window.__flashSeen;");
        assert.equal(seen.status[0], "Searching for bootloader…");
        assert.deepEqual(seen.bars.slice(0, 2), [
          "indeterminate",
          "determinate",
        ]);
        // Events may arrive several at a time, so not every line shows; those that do rise.
        const shown = seen.status.slice(1).map((text) => {
          const m = /^Line (\d+) of (\d+)$/.exec(text);
          assert.ok(m, text);
          assert.equal(Number(m[2]), lines.length);
          return Number(m[1]);
        });
        assert.equal(shown.at(-1), lines.length);
        assert.deepEqual(
          shown,
          [...shown].sort((a, b) => a - b),
        );
        assert.deepEqual(await sim.records(), lines);
        await sim.waitForLog((l) => l === "boot-exit");

        const doneTexts = await session.execute(`
            return [...document.querySelectorAll('[data-testid="flash-done"] :is(p, button)')]
              .map((e) => e.textContent.trim());`);
        // The module is waited for (Reconnect) and connected again on its own (Show the module).
        const waiting = `Waiting for the module on ${sim.link}: the connection is made again on its own as soon as it is back.`;
        const back = `Connected to ${sim.link} again`;
        assert.equal(doneTexts[0], "Done — module is rebooting.");
        assert.ok([waiting, back].includes(doneTexts[1]), doneTexts[1]);
        assert.equal(
          doneTexts[2],
          doneTexts[1] === back ? "Show the module" : "Reconnect",
        );
        assert.deepEqual(await session.findAll(byTestId("error-notice")), []);
        await waitFor(
          async () => (await textOf(session, "flash-reconnect-hint")) === back,
          10_000,
          { what: "the module connected again" },
        );
        assert.equal(
          await (
            await session.find(byTestId("connection-panel"))
          ).attribute("data-status"),
          "connected",
        );
        await screenshot("firmware-en-done");
        // Another flash can start from here, once the module is back.
        const again = await session.find(byTestId("flash"));
        assert.equal(await again.text(), "Flash firmware…");
        assert.equal(await again.property("disabled"), false);

        // A second flash from Done, as the first: file, confirmation, Done again.
        const second = await sim.mark();
        await openFileWith(session, "flash", file);
        await confirmFlash(session);
        await sim.waitForLog((l) => l === "boot-exit", { after: second });
        await waitForFlashState(session, "done", 30_000);
        assert.deepEqual(await sim.records(), [...lines, ...lines]);
        await waitFor(
          async () => (await textOf(session, "flash-reconnect-hint")) === back,
          10_000,
          { what: "the module connected again after the second flash" },
        );

        // The button shows the module, which has reported again.
        await (await session.find(byTestId("show-module"))).click();
        await waitForPath(session, "/");
        await waitFor(
          async () =>
            (await textOf(session, "module-serial")) === "00:00:01:23:45:67",
          10_000,
          { what: "the module's serial number after reconnecting" },
        );
        assert.equal(
          await (
            await session.find(byTestId("connection-panel"))
          ).attribute("data-status"),
          "connected",
        );
        assert.equal(await textOf(session, "connection-port"), sim.link);
      },
    );
  },
);

test(
  "unwritten edits are asked about first; a flash goes on while another page is open; an unacknowledged line ends with a time-out",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withFlashBench(
      1199,
      ["--boot-silent-on", "901"],
      async ({ session, screenshot, sim, file }) => {
        // A preset loaded into the editor is an unwritten edit.
        await openPage(session, "configs", "/configs");
        await (
          await waitFor(() =>
            session.find(
              `[data-testid="preset-row"][data-name="default"] ${byTestId("load-preset")}`,
            ),
          )
        ).click();
        await waitForPath(session, "/channels");
        await openPage(session, "firmware", "/firmware");

        const before = await sim.mark();
        await (await session.find(byTestId("flash"))).click();
        const question = await waitForDialog(session);
        assert.deepEqual(
          [question.title, question.message, question.confirm, question.cancel],
          [
            "Firmware Update",
            "The module will reboot during flashing. Any unsaved channel, watchdog, or name edits will be lost. Continue?",
            "Continue",
            "Cancel",
          ],
        );
        await typeKeys(session, KEY.escape);
        await waitForNoDialog(session);
        await new Promise((r) => setTimeout(r, 1_500));
        assert.deepEqual(await windowsTitled("Open File"), []);
        assert.equal(await flashState(session), "idle");
        assert.deepEqual((await sim.logLines()).slice(before), []);

        await (await session.find(byTestId("flash"))).click();
        await waitForDialog(session);
        await clickDialogButton(session, "dialog-confirm");
        await chooseFile("Open File", file);
        await waitForDialog(session);
        await clickDialogButton(session, "dialog-confirm");
        // Record 901 gets no answer: the page holds at line 900 for the flasher's wait.
        await waitFor(
          async () =>
            (await textOf(session, "flash-status")) === "Line 900 of 1200",
          30_000,
          { what: "line 900 of 1200" },
        );
        const width = await session.execute(
          `return document.querySelector('[data-testid="progress-fill"]').style.width;`,
        );
        assert.equal(width, "75%");
        await screenshot("firmware-en-progress");

        // Another page while the flasher waits: the flash goes on, and its page (reachable
        // although the flash took the connection) shows it again with its progress and Cancel.
        await openPage(session, "configs", "/configs");
        await openPage(session, "firmware", "/firmware");
        assert.equal(await flashState(session), "flashing");
        assert.equal(await textOf(session, "flash-status"), "Line 900 of 1200");
        await session.find(byTestId("cancel-flash"));

        await waitForFlashState(session, "idle", 15_000);
        assert.equal(
          await textOf(session, "error-notice"),
          "Timeout waiting for bootloader response on line 901.",
        );
        assert.equal(
          await session.execute(
            `return document.querySelector('[data-testid="progress-bar"]');`,
          ),
          null,
        );
      },
    );
  },
);

test(
  "a bootloader that never answers is searched for until Cancel; closing the window meanwhile warns first; the backup made for the attempt is offered afterwards",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withFlashBench(
      3,
      ["--boot-never-answer"],
      async ({ session, screenshot, sim, file }) => {
        await openPage(session, "firmware", "/firmware");
        await chooseLanguage(session, "de", "Firmware flashen…", "flash");
        await screenshot("firmware-de");

        await openFileWith(session, "flash", file, "Datei öffnen");
        await confirmFlash(session);
        await waitForFlashState(session, "flashing");
        const probes = await sim.mark();
        await sim.waitForLog((l) => l === "boot-probe", { after: probes });
        assert.equal(
          await textOf(session, "flash-status"),
          "Suche nach Bootloader…",
        );
        const bar = await session.find(byTestId("progress-bar"));
        assert.equal(await bar.attribute("data-state"), "indeterminate");
        assert.deepEqual(
          await session.findAll(byTestId("bootloader-hint")),
          [],
        );
        await screenshot("firmware-de-searching");

        // After 10 s of searching the page says what to check; Cancel stays.
        await waitFor(() => session.find(byTestId("bootloader-hint")), 15_000, {
          what: "the hint about the bootloader search",
        });
        // The module answered a moment before the restart: power and cable are fine.
        assert.equal(
          await textOf(session, "bootloader-hint"),
          `Das Modul an ${sim.link} hat vor dem Neustart geantwortet, sein Bootloader aber nicht. Schalten Sie das Modul aus und wieder ein, während die Suche läuft: Sein Bootloader startet beim Einschalten. Sie können die Suche abbrechen.`,
        );
        await screenshot("firmware-de-searching-long");
        await chooseLanguage(session, "en", "Cancel", "cancel-flash");
        assert.equal(
          await textOf(session, "bootloader-hint"),
          `The module on ${sim.link} answered before the restart, but its bootloader has not answered. Switch the module off and on while the search runs: its bootloader starts at power-up. You can cancel the search.`,
        );
        await screenshot("firmware-en-searching-long");
        await chooseLanguage(session, "de", "Abbrechen", "cancel-flash");

        // Closing the window now warns that the module would be left half-written.
        await requestWindowClose();
        const question = await waitForDialog(session);
        assert.deepEqual(
          [question.title, question.message, question.confirm, question.cancel],
          [
            "Modul halb beschrieben zurücklassen?",
            "Ein Firmware-Update läuft noch. Ein Abbruch jetzt lässt das Modul halb beschrieben zurück, mit unvollständiger Firmware. Wählen Sie Abbrechen, um das Update abschließen zu lassen.",
            "Trotzdem schließen",
            "Abbrechen",
          ],
        );
        await typeKeys(session, KEY.escape);
        await waitForNoDialog(session);
        assert.equal(await mainWindowShown(), true);
        assert.equal(await flashState(session), "flashing");

        await (await session.find(byTestId("cancel-flash"))).click();
        await waitForFlashState(session, "idle", 5_000);
        // No line was sent: whether the bootloader was found is not known.
        assert.equal(
          await textOf(session, "error-notice"),
          "Firmware-Update vor der ersten Zeile abgebrochen. Falls der Bootloader geantwortet hat, wartet das Modul darin: Flashen Sie erneut, um das Update abzuschließen, oder starten Sie das Modul neu.",
        );
        assert.deepEqual(await sim.records(), []);
        // The link was given up for the flash: the button waits for a new connection.
        assert.equal(
          await (await session.find(byTestId("flash"))).property("disabled"),
          true,
        );
        await screenshot("firmware-de-cancelled");

        // The backup made for the attempt is offered once the module is connected again; the
        // module kept its settings, so restoring it sends nothing.
        await openPage(session, "module", "/");
        await connectToSim(session, sim.link);
        await openPage(session, "firmware", "/firmware");
        await waitFor(() => session.find(byTestId("restore-offer")), 10_000, {
          what: "the offer to restore the backup",
        });
        const quiet = await sim.mark();
        await (await session.find(byTestId("restore-backup"))).click();
        await waitFor(() => session.find(byTestId("restore-same")), 5_000, {
          what: "the note that the module holds the backup",
        });
        assert.match(
          await textOf(session, "restore-same"),
          /^Das Modul hat die Einstellungen von „backup R8IOA [^“]+“ bereits\. Es wurde nichts geschrieben\.$/,
        );
        assert.deepEqual(await session.findAll(byTestId("dialog")), []);
        assert.deepEqual(
          (await sim.logLines())
            .slice(quiet)
            .filter((l) => l.startsWith("rx ") && l !== "rx Q"),
          [],
        );
      },
    );
  },
);

test(
  "a flash cancelled midway says at which line the module waits in its bootloader",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withFlashBench(19_999, [], async ({ session, sim, file }) => {
      await openPage(session, "firmware", "/firmware");
      await openFileWith(session, "flash", file);
      await confirmFlash(session);
      await waitFor(
        async () => {
          const m = /^Line (\d+) of 20000$/.exec(
            await textOf(session, "flash-status"),
          );
          return m !== null && Number(m[1]) >= 5;
        },
        30_000,
        { what: "the fifth line" },
      );
      await (await session.find(byTestId("cancel-flash"))).click();
      await waitForFlashState(session, "idle", 10_000);
      const text = await textOf(session, "error-notice");
      const m =
        /^Firmware flash cancelled at line (\d+) of 20000: the module waits in its bootloader; flash again to finish\.$/.exec(
          text,
        );
      assert.ok(m, text);
      // The line named is the last one the bootloader took.
      assert.equal(Number(m[1]), (await sim.records()).length);
    });
  },
);

test(
  "a module left in its bootloader is recognised on connect; its button leads to the flash that finishes the update",
  { skip: skipWithoutApp, timeout: 180_000 },
  () =>
    withTempDir("orlan-firmware-bootloader-", async (dir) => {
      const lines = hexLines(11);
      const file = await hexFile(dir, "image.hex", lines);
      await withSimApp(
        {
          sim: {
            args: [
              "--tick-ms",
              "0",
              "--boot-window-ms",
              "1500",
              "--start-in-bootloader",
            ],
          },
        },
        async ({ session, screenshot, sim }) => {
          await connectTo(session, sim.link);
          await waitFor(() => session.find(byTestId("in-bootloader")), 10_000, {
            what: "the notice of the waiting bootloader",
          });
          // Instead of the advice about power and cable, what is true and the way out.
          assert.deepEqual(await session.findAll(byTestId("no-answer")), []);
          assert.equal(
            await textOf(session, "in-bootloader-title"),
            "The module is waiting in its bootloader: a firmware update did not finish.",
          );
          assert.equal(
            await textOf(session, "in-bootloader-hint"),
            `Flash firmware to finish it. Until then the module on ${sim.link} reports no values.`,
          );
          // The probes went out with no restart, and the link is back and connected.
          const log = await sim.logLines();
          assert.ok(log.includes("boot-probe"), log.join("\n"));
          assert.equal(log.includes("reboot"), false, log.join("\n"));
          assert.equal(
            await (
              await session.find(byTestId("connection-panel"))
            ).attribute("data-status"),
            "connected",
          );
          assert.equal(
            await textOf(session, "connection-no-answer"),
            "In its bootloader",
          );
          await screenshot("module-in-bootloader-en");
          await chooseLanguage(
            session,
            "de",
            "Firmware flashen…",
            "flash-from-bootloader",
          );
          assert.equal(
            await textOf(session, "in-bootloader-title"),
            "Das Modul wartet in seinem Bootloader: Ein Firmware-Update wurde nicht abgeschlossen.",
          );
          assert.equal(
            await textOf(session, "connection-no-answer"),
            "Im Bootloader",
          );
          await screenshot("module-in-bootloader-de");
          await chooseLanguage(
            session,
            "en",
            "Flash firmware…",
            "flash-from-bootloader",
          );

          // The button: the firmware page, the file chooser, the confirmation, the flash.
          await (await session.find(byTestId("flash-from-bootloader"))).click();
          await waitForPath(session, "/firmware");
          await chooseFile("Open File", file);
          const question = await waitForDialog(session);
          assert.equal(question.title, "Flash this firmware?");
          // Nothing to back up (the module reports nothing): the question says so and its
          // safe answer is Cancel, so Flash is clicked.
          assert.equal(
            question.details[2],
            "None: the module has not reported all its settings yet, so they cannot be stored.",
          );
          await clickDialogButton(session, "dialog-confirm");
          await waitForNoDialog(session);
          await waitForFlashState(session, "done", 30_000);
          assert.deepEqual(await sim.records(), lines);

          // The new firmware runs: the module reports, and nothing about the bootloader is left.
          await waitFor(
            async () =>
              (await textOf(session, "flash-reconnect-hint")) ===
              `Connected to ${sim.link} again`,
            15_000,
            { what: "the module connected again" },
          );
          await openPage(session, "module", "/");
          await waitFor(
            async () =>
              (await textOf(session, "module-serial")) === "00:00:01:23:45:67",
            10_000,
            { what: "the module's report after the flash" },
          );
          assert.deepEqual(
            await session.findAll(byTestId("in-bootloader")),
            [],
          );
        },
      );
    }),
);
