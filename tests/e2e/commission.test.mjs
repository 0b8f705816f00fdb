// A commissioning run in the real window: a stored configuration is chosen and the run started;
// the connected module is reviewed, written and verified; another module plugged in where the
// first one was is taken the same way once the adapter wait connects to it; the table of both
// stays through a change of page, ending the run before its export asks first (Keep the run
// has the focus), and the CSV export goes through GTK's save dialog.

import assert from "node:assert/strict";
import { mkdir, readFile, symlink, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import {
  KEY,
  confirmReview,
  focusedTestId,
  typeKeys,
  waitForDialog,
  waitForNoDialog,
  waitForReview,
} from "./app_dialogs.mjs";
import { saveFileWith } from "./gtk_dialogs.mjs";
import { skipWithoutApp, withSimApp, withTempDir } from "./harness.mjs";
import { startSim } from "./sim.mjs";
import {
  SIM_CHANNELS,
  byTestId,
  chooseLanguage,
  connectToSim,
  openPage,
  textOf,
  waitForPath,
} from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

/** The configuration of the run: another name, output O1 blinking, a shorter watchdog. */
const LINE = {
  version: 1,
  module_name: "Line 4",
  channels: SIM_CHANNELS.map((c, i) =>
    i === 1 ? { ...SIM_CHANNELS[2], inputs: 0x02 } : c,
  ),
  watchdog: { timeout_tenths: 30, outputs: 3 },
};

/** The run's table as shown: number, serial, model, name, result's code and text. */
const runRows = (session) =>
  session.execute(`
    return [...document.querySelectorAll('[data-testid="commission-row"]')].map((r) => [
      ...[...r.querySelectorAll('td')].slice(0, 4).map((td) => td.textContent.trim()),
      r.dataset.result,
      r.querySelector('[data-testid="commission-result"]').textContent.trim(),
    ]);`);

const waitForRows = (session, count) =>
  waitFor(
    async () => {
      const rows = await runRows(session);
      return rows.length === count ? rows : null;
    },
    30_000,
    { what: `${count} rows in the run's table` },
  );

test(
  "a commissioning run writes and verifies two modules one after the other and exports its table as CSV",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    const second = await startSim({
      args: ["--tick-ms", "0", "--serial", "0,0,9,9,9,9", "--name", "Spare"],
    });
    try {
      await withTempDir("orlan-commission-", (dir) =>
        withSimApp({}, async ({ session, screenshot, sim, configHome }) => {
          const configs = join(configHome, "net.orlan.config", "configs");
          await mkdir(configs, { recursive: true });
          await writeFile(join(configs, "Line 4.json"), JSON.stringify(LINE));

          await connectToSim(session, sim.link);
          await openPage(session, "configs", "/configs");
          await waitFor(
            async () =>
              (await session.find(byTestId("commission-config"))).property(
                "value",
              ),
            10_000,
            { what: "the configuration to commission with" },
          );
          await (await session.find(byTestId("commission-start"))).click();

          // The first module: the review of what will change, confirmed with Enter.
          const review = await waitForReview(session, 15_000);
          assert.deepEqual(review.other.slice(0, 1), [
            'Name: "Bench module" → "Line 4"',
          ]);
          assert.deepEqual(
            review.channels.map((c) => c.index),
            [1],
          );
          await confirmReview(session);
          const [first] = await waitForRows(session, 1);
          assert.deepEqual(first, [
            "1",
            "00:00:01:23:45:67",
            "R8IOA",
            "Line 4",
            "verified",
            "Written and verified",
          ]);
          assert.equal(
            await textOf(session, "commission-status-text"),
            "Module 1 of the run done, verified — connect the next one.",
          );

          // The next module is plugged in where the first one was; the wait connects to it.
          await sim.control("unplug");
          await waitFor(
            async () =>
              (await (
                await session.find(byTestId("connection-panel"))
              ).attribute("data-status")) === "disconnected",
            10_000,
            { what: "the first module gone" },
          );
          await symlink(second.device, sim.link);
          await confirmReview(session).catch(async (error) => {
            throw new Error(
              `no review for the second module: ${error.message}`,
            );
          });
          const rows = await waitForRows(session, 2);
          assert.deepEqual(rows[1], [
            "2",
            "00:00:09:09:09:09",
            "R8IOA",
            "Line 4",
            "verified",
            "Written and verified",
          ]);
          assert.equal(
            await textOf(session, "commission-status-text"),
            "Module 2 of the run done, verified — connect the next one.",
          );
          assert.ok(
            (await second.received()).includes("nLine 4"),
            "the second module was given the name",
          );
          // The first module's write left no edit behind to be dropped for the second one.
          assert.deepEqual(
            await session.findAll(byTestId("edits-dropped")),
            [],
          );

          // The run is the interface's: another page and back, the table is still there.
          // On another page the run says that it goes on, and leads back to its table.
          await openPage(session, "module", "/");
          assert.equal(
            await textOf(session, "commission-elsewhere"),
            "A commissioning run with “Line 4” is going on (2 modules done): each module you connect is reviewed and written on whatever page is open. Its table is on the Configurations page.  Show the run",
          );
          await screenshot("commission-elsewhere-en");
          await (await session.find(byTestId("commission-open"))).click();
          await waitForPath(session, "/configs");
          assert.deepEqual(await session.findAll(byTestId("commission-elsewhere")), []);
          assert.equal((await runRows(session)).length, 2);
          await screenshot("commission-run-en");

          // Not exported yet: ending asks, and Enter keeps the run.
          await (await session.find(byTestId("commission-end"))).click();
          const question = await waitForDialog(session);
          assert.deepEqual(
            [question.title, question.confirm, question.cancel],
            [
              "End the run without exporting its table?",
              "End the run",
              "Keep the run",
            ],
          );
          assert.equal(await focusedTestId(session), "dialog-cancel");
          await typeKeys(session, KEY.enter);
          await waitForNoDialog(session);
          assert.equal((await runRows(session)).length, 2);

          // The export, through the save dialog.
          const file = join(dir, "run.csv");
          await saveFileWith(
            session,
            "commission-export",
            file,
            "commission-exported",
          );
          const lines = (await readFile(file, "utf8")).trimEnd().split("\n");
          assert.equal(lines[0], "n,serial,model,name,result,time");
          assert.match(
            lines[1],
            /^1,00:00:01:23:45:67,R8IOA,Line 4,verified,\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/,
          );
          assert.match(lines[2], /^2,00:00:09:09:09:09,R8IOA,Line 4,verified,/);
          assert.equal(lines.length, 3);

          await chooseLanguage(
            session,
            "de",
            "Durchgang beenden",
            "commission-end",
          );
          assert.equal(
            await textOf(session, "commission-status-text"),
            "Modul 2 dieses Durchgangs fertig, bestätigt – schließen Sie das nächste an.",
          );
          assert.deepEqual(
            (await runRows(session)).map((r) => r[5]),
            ["Geschrieben und bestätigt", "Geschrieben und bestätigt"],
          );
          await screenshot("commission-run-de");

          // Exported: the run ends without a question.
          await (await session.find(byTestId("commission-end"))).click();
          await waitFor(
            () => session.find(byTestId("commission-start")),
            5_000,
            {
              what: "the run ended",
            },
          );
          assert.deepEqual(await session.findAll(byTestId("dialog")), []);
        }),
      );
    } finally {
      await second.stop();
    }
  },
);
