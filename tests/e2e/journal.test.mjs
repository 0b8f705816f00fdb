// The service journal in the window: a write on the Module page shows in the module's
// history with its verified check, the Journal page lists the module, finds it by serial
// number and name and exports its entries through the save dialog; a journal that cannot be
// written holds no write up, and the page says so; a flash names its file, SHA-256 and records
// (against the simulated module).

import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import {
  KEY as DIALOG_KEY,
  confirmReview,
  typeKeys as pressInDialog,
  waitForDialog,
  waitForNoDialog,
  waitForReview,
} from "./app_dialogs.mjs";
import { openFileWith, saveFileWith } from "./gtk_dialogs.mjs";
import { hexFile, hexLines } from "./hex_image.mjs";
import { historyRows, openPage, waitForPath } from "./ui_helpers.mjs";
import {
  makeHome,
  skipWithoutApp,
  withSimApp,
  withTempDir,
} from "./harness.mjs";
import { KEY, clearByKeys, typeKeys } from "./keys.mjs";
import {
  byTestId,
  connectToSim,
  switchLanguage,
  textOf,
  unfocus,
} from "./module-session.mjs";
import { waitFor } from "./webdriver.mjs";

const SERIAL = "00:00:01:23:45:67";

/** Renames the module on the Module page, through the review, and waits for its check. */
async function rename(session, name) {
  const field = await session.find(byTestId("module-name"));
  await waitFor(async () => (await field.property("value")) !== "", 5_000, {
    what: "the module's name",
  });
  await clearByKeys(field);
  await typeKeys(field, name);
  await field.sendKeys(KEY.enter);
  await waitForReview(session);
  await confirmReview(session);
  await waitFor(
    async () =>
      (await session.findAll(byTestId("name-verify-title"))).length === 1 &&
      (await textOf(session, "name-verify-title")) === "Written and verified",
    8_000,
    { what: "the name's check" },
  );
}

test(
  "a write shows in the module's history, and the Journal page finds and exports the module",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withTempDir("orlan-journal-", async (dir) => {
      await withSimApp({}, async ({ session, screenshot, sim }) => {
        await connectToSim(session, sim);
        await rename(session, "Pump hall 3");

        // Newest first: the check after the write, the write, the connect.
        await waitFor(
          async () =>
            JSON.stringify(
              await historyRows(session, "module-history-list"),
            ) ===
            JSON.stringify([
              ["check", "verified"],
              ["write", "sent"],
              ["connect", "identified"],
            ]),
          5_000,
          { what: "the write and its check in the history" },
        );
        const history = await textOf(session, "module-history-list");
        assert.match(history, /Check after the write\s+Verified/);
        // The write's changes are behind a disclosure, in the editors' words.
        const changes = await session.find(
          `${byTestId("module-history-list")} ${byTestId("journal-changes")} summary`,
        );
        assert.equal(await changes.text(), "Show the changes (1)");
        await changes.click();
        await waitFor(
          async () =>
            (await session.findAll(byTestId("journal-change"))).length === 1,
          2_000,
          { what: "the write's changes" },
        );
        assert.equal(
          await textOf(session, "journal-change"),
          'Name: "Bench module" → "Pump hall 3"',
        );
        await session.execute(
          "document.querySelector('[data-testid=\"module-history\"]').scrollIntoView();",
        );
        await unfocus(session);
        await screenshot("journal-history-en");
        await switchLanguage(session, "de", "Modul");
        assert.match(
          await textOf(session, "module-history-list"),
          /Prüfung nach dem Schreiben\s+Bestätigt/,
        );
        await unfocus(session);
        await screenshot("journal-history-de");
        await switchLanguage(session, "en", "Module");

        // The printed protocol names the last verified write, and who made it.
        await (await session.find(byTestId("nav-protocol"))).click();
        const user = await waitFor(
          async () =>
            (await session.findAll(byTestId("protocol-last-verified")))
              .length === 1 &&
            (await textOf(session, "protocol-last-verified")),
          5_000,
          { what: "the protocol's line of the last verified write" },
        );
        assert.match(user, /^Last verified write: .*2\d{3}.* by \S+$/);

        // The Journal page: the module as last seen, found by its serial number and its name.
        await (await session.find(byTestId("nav-journal"))).click();
        await waitFor(
          async () =>
            (await session.findAll(byTestId("journal-module"))).length === 1,
          5_000,
          { what: "the module in the journal's list" },
        );
        const seen = await textOf(session, "journal-module");
        assert.match(seen, new RegExp(SERIAL));
        assert.match(seen, /Pump hall 3/);
        assert.match(seen, /Check after the write · Verified/);
        const search = await session.find(byTestId("journal-search"));
        await typeKeys(search, "0123");
        assert.equal(
          (await session.findAll(byTestId("journal-module"))).length,
          1,
        );
        await clearByKeys(search);
        await typeKeys(search, "boiler");
        assert.equal(
          await textOf(session, "journal-no-match"),
          "No module matches “boiler”. Check the serial number or the name.",
        );
        await clearByKeys(search);
        await typeKeys(search, "hall");
        await (await session.find(byTestId("journal-module"))).click();
        await waitFor(
          async () =>
            (await historyRows(session, "journal-entry-list")).length === 3,
          5_000,
          { what: "the module's entries" },
        );
        await unfocus(session);
        await screenshot("journal-page-en");

        // Export: the save dialog, then the core's CSV of the module's entries.
        const file = join(dir, "pump.csv");
        await saveFileWith(session, "journal-export", file, "journal-exported");
        assert.equal(
          await textOf(session, "journal-exported"),
          `The journal was saved to ${file}.`,
        );
        const lines = (await readFile(file, "utf8")).split("\r\n");
        assert.equal(
          lines[0],
          "time,user,host,tool,version,port,serial,model,firmware,name,operation,result,details",
        );
        assert.equal(lines.length, 5, "three entries and the last line's end");
        assert.match(lines[1], /,orlan-config,.*,check,verified,/);

        await switchLanguage(session, "de", "Servicejournal");
        await unfocus(session);
        await screenshot("journal-page-de");
      });
    });
  },
);

test(
  "a journal file that is not a database stops no write, and the window says so",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    const home = await makeHome();
    try {
      const folder = join(home, "data", "net.orlan.config");
      await mkdir(folder, { recursive: true });
      await writeFile(
        join(folder, "journal.sqlite3"),
        "this is no database ".repeat(200),
      );
      await withSimApp({ home }, async ({ session, screenshot, sim }) => {
        await connectToSim(session, sim);
        // The connect's entry already could not be stored.
        await waitFor(
          async () =>
            (await session.findAll(byTestId("journal-not-stored"))).length ===
            1,
          5_000,
          { what: "the notice that the entry was not stored" },
        );
        await (
          await session.find(byTestId("journal-not-stored-dismiss"))
        ).click();
        const mark = await sim.mark();
        await rename(session, "Fan 2");
        await sim.waitForLog((l) => l === "rx nFan 2", { after: mark });
        const notice = await textOf(session, "journal-not-stored");
        assert.match(
          notice,
          /The operation went on, but its journal entry could not be stored\./,
        );
        assert.match(notice, /is damaged or not a journal/);
        assert.match(notice, /move a damaged file aside/);
        assert.equal(
          await textOf(session, "module-history-error").then(
            (text) => /damaged or not a journal/.test(text),
            () => false,
          ),
          true,
          "the history says why it is empty",
        );
        await unfocus(session);
        await screenshot("journal-not-stored-en");
      });
    } finally {
      await rm(home, { recursive: true, force: true });
    }
  },
);

test(
  "a flash is journalled with the file's name, SHA-256 and records",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withTempDir("orlan-journal-flash-", async (dir) => {
      const lines = hexLines(5);
      const file = await hexFile(dir, "image.hex", lines);
      const sha256 = createHash("sha256")
        .update(await readFile(file))
        .digest("hex");
      await withSimApp(
        { sim: { args: ["--tick-ms", "0", "--boot-window-ms", "1500"] } },
        async ({ session, sim }) => {
          await connectToSim(session, sim);
          await openPage(session, "firmware", "/firmware");
          await openFileWith(session, "flash", file);
          await waitForDialog(session);
          await pressInDialog(session, DIALOG_KEY.enter);
          await waitForNoDialog(session);
          await waitFor(
            async () =>
              (await session.findAll(byTestId("show-module"))).length === 1,
            30_000,
            { what: "the flash to be done and the module back" },
          );
          await (await session.find(byTestId("show-module"))).click();
          await waitForPath(session, "/");
          const flashRow = () =>
            session.execute(
              `const row = document.querySelector('[data-testid="module-history-list"] [data-operation="flash"]');
               return row && [row.dataset.result, row.textContent.replace(/\\s+/g, ' ').trim()];`,
            );
          const [result, text] = await waitFor(flashRow, 10_000, {
            what: "the flash in the module's history",
          });
          assert.equal(result, "flashed");
          assert.match(
            text,
            new RegExp(
              `Firmware update File image\\.hex, ${lines.length} records, SHA-256 ${sha256.slice(0, 12)}`,
            ),
          );
          assert.match(text, /Updated$/);
        },
      );
    });
  },
);

test(
  "a module new to the journal takes the place of one of its model and gets its last verified configuration",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    const home = await makeHome();
    try {
      // The old module: renamed and verified, so the journal holds its configuration.
      await withSimApp({ home }, async ({ session, sim }) => {
        await connectToSim(session, sim);
        await rename(session, "Pump hall 3");
        assert.deepEqual(await session.findAll(byTestId("replace-offer")), []);
      });
      // A new module of the same model on the bench.
      await withSimApp(
        { home, sim: { args: ["--serial", "0,0,1,35,69,104"] } },
        async ({ session, screenshot, sim }) => {
          await connectToSim(session, sim);
          await waitFor(
            async () =>
              (await session.findAll(byTestId("replace-candidate"))).length ===
              1,
            5_000,
            { what: "the offer to replace a module" },
          );
          assert.match(
            await textOf(session, "replace-candidate"),
            new RegExp(`^Pump hall 3 · ${SERIAL} · last on `),
          );
          await unfocus(session);
          await screenshot("journal-replace-offer-en");
          const mark = await sim.mark();
          await (await session.find(byTestId("replace-choose"))).click();
          const review = await waitForReview(session);
          assert.deepEqual(review.other, [
            'Name: "Bench module" → "Pump hall 3"',
          ]);
          await confirmReview(session);
          await sim.waitForLog((l) => l === "rx nPump hall 3", { after: mark });
          await waitFor(
            async () =>
              (await session.findAll(byTestId("replace-outcome"))).length === 1,
            10_000,
            { what: "the outcome of the replacement" },
          );
          assert.equal(
            await textOf(session, "replace-outcome"),
            `This module replaced ${SERIAL}: written and verified.`,
          );
          // The history holds the write, its check and the replacement; no offer any more.
          await waitFor(
            async () =>
              (await historyRows(session, "module-history-list"))[0]?.[0] ===
              "replace",
            5_000,
            { what: "the replacement in the history" },
          );
          assert.deepEqual(
            (await historyRows(session, "module-history-list"))[0],
            ["replace", "verified"],
          );
          assert.deepEqual(
            await session.findAll(byTestId("replace-offer")),
            [],
          );
        },
      );
    } finally {
      await rm(home, { recursive: true, force: true });
    }
  },
);
