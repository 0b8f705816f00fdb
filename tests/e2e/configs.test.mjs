// The configurations page against the simulated module: saving the module's values and
// replacing a stored one only after the question, the stored list, export and import through
// the real file dialogs with the name asked in the app's dialog (again on a collision),
// deleting after the question, converting .cfg files and loading a preset into the editor.

import assert from "node:assert/strict";
import {
  lstat,
  mkdir,
  readFile,
  stat,
  symlink,
  writeFile,
} from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import {
  KEY,
  clickDialogButton,
  confirmReview,
  focusedTestId,
  typeKeys,
  waitForDialog,
  waitForNoDialog,
} from "./app_dialogs.mjs";
import { captureDialog, chooseFile, openFileWith } from "./gtk_dialogs.mjs";
import {
  SCREENSHOTS,
  skipWithoutApp,
  withApp,
  withSimApp,
  withTempDir,
} from "./harness.mjs";
import {
  SIM_CHANNELS,
  SIM_WATCHDOG,
  byTestId,
  chooseLanguage,
  connectToSim,
  headerButtonTexts,
  openPage,
  textOf,
  waitForPath,
} from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

/** The stored configurations directory below the app's XDG_CONFIG_HOME. */
const configsDir = (configHome) =>
  join(configHome, "net.orlan.config", "configs");

const readJson = async (file) => JSON.parse(await readFile(file, "utf8"));

async function openConfigs(session) {
  await openPage(session, "configs", "/configs");
  await session.find(byTestId("configs-page"));
}

/** The stored list as shown: name and saved-time text per row. */
function storedRows(session) {
  return session.execute(`
    return [...document.querySelectorAll('[data-testid="stored-row"]')].map((row) => [
      row.querySelector('[data-testid="stored-name"]').textContent.trim(),
      row.querySelector('[data-testid="stored-saved"]').textContent.trim(),
    ]);`);
}

const storedNames = async (session) =>
  (await storedRows(session)).map(([name]) => name);

function waitForStoredNames(session, names, timeoutMs = 5_000) {
  return waitFor(
    async () =>
      JSON.stringify(await storedNames(session)) === JSON.stringify(names),
    timeoutMs,
    { what: `the stored list to read ${JSON.stringify(names)}` },
  );
}

/** A button in the row of `name` ("load-config", "export-config", "delete-config"). */
function rowButton(session, name, id) {
  return session.find(
    `[data-testid="stored-row"][data-name="${name}"] ${byTestId(id)}`,
  );
}

/** Presses the button `id` in the row of `name` (see `rowButton`). */
async function pressRowButton(session, name, id) {
  await (await rowButton(session, name, id)).click();
}

/**
 * Types `name` over the proposed (selected) name in the app's name dialog and presses Enter;
 * returns the dialog as it was before.
 */
async function answerNameDialog(session, name) {
  const dialog = await waitForDialog(session);
  assert.equal(dialog.kind, "name");
  assert.equal(await focusedTestId(session), "dialog-name");
  await typeKeys(session, name + KEY.enter);
  return dialog;
}

/** The name dialog after a collision: it stays open and says why, with the name typed. */
async function expectNameRefused(session, name) {
  const dialog = await waitFor(
    async () => {
      const d = await waitForDialog(session);
      return d.error !== null ? d : undefined;
    },
    5_000,
    { what: "the name dialog to refuse the name" },
  );
  assert.deepEqual(
    { value: dialog.value, error: dialog.error },
    {
      value: name,
      error: `A configuration named "${name}" already exists. Please choose a different name.`,
    },
  );
  return dialog;
}

/** Waits until the page's action has ended (its buttons are enabled again). */
function waitIdle(session) {
  return waitFor(
    async () =>
      (await session.findAll(`${byTestId("configs-page")}[data-busy]`))
        .length === 0,
    10_000,
    { what: "the action to end" },
  );
}

/** 985 bytes of the older file format: a module name and channel records. */
function legacyFile(name, records) {
  const bytes = Buffer.alloc(985);
  bytes.write(name, 73, "latin1");
  records.forEach((record, k) => Buffer.from(record).copy(bytes, 93 + 8 * k));
  return bytes;
}

test(
  "save, list, export, import under the proposed or a new name, a taken name asked again, replace and delete after a question; a preset loads without writing",
  { skip: skipWithoutApp, timeout: 240_000 },
  async () => {
    await withTempDir("orlan-configs-", (files) =>
      withSimApp({}, async ({ session, configHome, screenshot, sim }) => {
        await connectToSim(session, sim.link);
        await openConfigs(session);

        // The page proposes model, suffix and the serial number's last two bytes.
        const name = await session.find(byTestId("config-name"));
        assert.equal(await name.property("value"), "R8IOA-4567");
        assert.equal(
          await textOf(session, "no-saved"),
          "No saved configurations yet.",
        );
        const presetLabels = await session.execute(`
            return [...document.querySelectorAll('[data-testid="preset-row"]')]
              .map((row) => row.textContent.trim());`);
        assert.deepEqual(presetLabels, [
          "Default",
          "All Direct",
          "8 Down Demo",
        ]);
        assert.deepEqual(await headerButtonTexts(session), [
          "Import",
          "Convert .cfg",
        ]);

        // Loading a preset fills the editor and writes nothing to the module.
        const before = await sim.mark();
        const loadPreset = await session.find(
          `[data-testid="preset-row"][data-name="all-direct"] ${byTestId("load-preset")}`,
        );
        await loadPreset.click();
        await waitForPath(session, "/channels");
        // Every channel differs from the module (at least in its time base).
        await waitFor(
          async () =>
            (
              await session.findAll(
                'section[data-testid^="channel-"][data-modified]',
              )
            ).length === 8,
          5_000,
          { what: "eight modified channel cards" },
        );
        await new Promise((r) => setTimeout(r, 500));
        const sent = (await sim.logLines())
          .slice(before)
          .filter((l) => /^rx [zdnX]/.test(l));
        assert.deepEqual(sent, []);

        // Saving stores what the module holds, not the editor's unwritten values.
        await openConfigs(session);
        const save = await session.find(byTestId("save-config"));
        const nameField = await session.find(byTestId("config-name"));
        await nameField.clear();
        await nameField.sendKeys("   ");
        assert.equal(await save.property("disabled"), true);
        await nameField.clear();
        await nameField.sendKeys("  Bench A1  ");
        assert.equal(await save.property("disabled"), false);
        await save.click();
        await waitForStoredNames(session, ["Bench A1"]);
        // A short notice says what was stored, and where, in both languages.
        assert.equal(
          await textOf(session, "stored-note-text"),
          "Saved “Bench A1” to your stored configurations.",
        );
        await screenshot("status-saved-en");
        await chooseLanguage(session, "de", "Konfigurationen");
        assert.equal(
          await textOf(session, "stored-note-text"),
          "„Bench A1“ wurde in Ihren gespeicherten Konfigurationen abgelegt.",
        );
        await screenshot("status-saved-de");
        await chooseLanguage(session, "en", "Configurations");
        const [[, savedAt]] = await storedRows(session);
        assert.match(savedAt, /\d{4}/);
        const storedFile = join(configsDir(configHome), "Bench A1.json");
        assert.deepEqual(await readJson(storedFile), {
          version: 1,
          module_name: "Bench module",
          channels: SIM_CHANNELS,
          watchdog: SIM_WATCHDOG,
        });

        // Export through the real save dialog.
        const exported = join(files, "bench-export.json");
        await pressRowButton(session, "Bench A1", "export-config");
        await chooseFile("Save File", exported);
        await waitFor(
          () =>
            stat(exported).then(
              () => true,
              () => false,
            ),
          10_000,
          { what: "the exported file" },
        );
        await waitIdle(session);
        assert.deepEqual(await readJson(exported), await readJson(storedFile));
        assert.equal(
          await textOf(session, "stored-note-text"),
          `Exported “Bench A1” to ${exported}.`,
        );
        await screenshot("status-exported-en");
        await chooseLanguage(session, "de", "Konfigurationen");
        assert.equal(
          await textOf(session, "stored-note-text"),
          `„Bench A1“ wurde nach ${exported} exportiert.`,
        );
        await screenshot("status-exported-de");
        await chooseLanguage(session, "en", "Configurations");

        // Import it back: the app's dialog proposes the file's name, selected, so that typing
        // replaces it; the newest comes first.
        await openFileWith(session, "import", exported);
        assert.deepEqual(await waitForDialog(session), {
          kind: "name",
          title: "Import configuration",
          message: "Configuration name:",
          confirm: "Save",
          cancel: "Cancel",
          value: "bench-export",
          error: null,
        });
        // The next action has taken the notice away.
        assert.deepEqual(await session.findAll(byTestId("stored-note")), []);
        await screenshot("import-name-en");
        await answerNameDialog(session, "  Bench copy ");
        await waitForStoredNames(session, ["Bench copy", "Bench A1"]);
        assert.deepEqual(
          await readJson(join(configsDir(configHome), "Bench copy.json")),
          await readJson(storedFile),
        );
        await nameField.clear();
        await nameField.sendKeys("R8IOA-4567");
        await screenshot("configs-en");
        await chooseLanguage(session, "de", "Konfigurationen");
        await screenshot("configs-de");

        // The file chooser speaks German too; then the name dialog, in which Tab stays
        // inside it and Escape cancels, storing nothing.
        await (await session.find(byTestId("import"))).click();
        await captureDialog(
          "Datei öffnen",
          join(SCREENSHOTS, "file-dialog-de.png"),
        );
        await chooseFile("Datei öffnen", exported);
        assert.deepEqual(await waitForDialog(session), {
          kind: "name",
          title: "Konfiguration importieren",
          message: "Name für die importierte Konfiguration:",
          confirm: "Speichern",
          cancel: "Abbrechen",
          value: "bench-export",
          error: null,
        });
        await screenshot("import-name-de");
        const focusOrder = [];
        for (const shift of [false, false, false, true]) {
          await typeKeys(session, KEY.tab, { shift });
          focusOrder.push(await focusedTestId(session));
        }
        assert.deepEqual(focusOrder, [
          "dialog-cancel",
          "dialog-confirm",
          "dialog-name",
          "dialog-confirm",
        ]);
        await typeKeys(session, KEY.escape);
        await waitForNoDialog(session);
        await waitIdle(session);
        assert.deepEqual(await storedNames(session), [
          "Bench copy",
          "Bench A1",
        ]);
        await chooseLanguage(session, "en", "Configurations");

        // A taken name is said in the same dialog, which keeps it selected for another one.
        const storedBefore = await stat(storedFile);
        await openFileWith(session, "import", exported);
        await answerNameDialog(session, "Bench A1");
        await expectNameRefused(session, "Bench A1");
        assert.equal((await stat(storedFile)).mtimeMs, storedBefore.mtimeMs);
        assert.deepEqual(await storedNames(session), [
          "Bench copy",
          "Bench A1",
        ]);
        await typeKeys(session, "Bench B" + KEY.enter);
        await waitForNoDialog(session);
        await waitForStoredNames(session, [
          "Bench B",
          "Bench copy",
          "Bench A1",
        ]);

        // Saving under a stored name asks before replacing it: Cancel has the focus and Enter,
        // Escape keeps the file as well, and only Replace replaces it.
        await nameField.clear();
        await nameField.sendKeys("Bench A1");
        await save.click();
        assert.deepEqual(await waitForDialog(session), {
          kind: "question",
          title: 'Replace "Bench A1"?',
          message:
            'A configuration named "Bench A1" is already stored. Saving replaces it with the values the module holds now.',
          confirm: "Replace",
          cancel: "Cancel",
          value: null,
          error: null,
        });
        assert.equal(await focusedTestId(session), "dialog-cancel");
        await typeKeys(session, KEY.enter);
        await waitForNoDialog(session);
        await save.click();
        await waitForDialog(session);
        await typeKeys(session, KEY.escape);
        await waitForNoDialog(session);
        assert.equal((await stat(storedFile)).mtimeMs, storedBefore.mtimeMs);
        await save.click();
        await waitForDialog(session);
        await clickDialogButton(session, "dialog-confirm");
        await waitForStoredNames(session, [
          "Bench A1",
          "Bench B",
          "Bench copy",
        ]);
        assert.notEqual((await stat(storedFile)).mtimeMs, storedBefore.mtimeMs);

        // Delete asks first; Cancel keeps the entry, Delete removes it.
        await pressRowButton(session, "Bench copy", "delete-config");
        const question = await waitForDialog(session);
        assert.deepEqual(
          [question.message, question.confirm, question.cancel],
          ['Delete saved configuration "Bench copy"?', "Delete", "Cancel"],
        );
        await clickDialogButton(session, "dialog-cancel");
        await waitForNoDialog(session);
        assert.deepEqual(await storedNames(session), [
          "Bench A1",
          "Bench B",
          "Bench copy",
        ]);
        await pressRowButton(session, "Bench copy", "delete-config");
        await waitForDialog(session);
        await clickDialogButton(session, "dialog-confirm");
        await waitForStoredNames(session, ["Bench A1", "Bench B"]);
        await assert.rejects(
          stat(join(configsDir(configHome), "Bench copy.json")),
        );
        assert.deepEqual(await session.findAll(byTestId("error-notice")), []);
      }),
    );
  },
);

test(
  "without a module: .cfg files are converted and stored, a second conversion under another name; loading is not offered",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withTempDir("orlan-configs-", async (files) => {
      const pumpe = join(files, "pumpe.cfg");
      await writeFile(
        pumpe,
        legacyFile("Pumpe ", [
          [4, 0x03, 5, 0, 2, 1, 0, 255],
          [2, 0x04, 3, 2, 0, 0, 0, 1],
        ]),
      );
      const unnamed = join(files, "unnamed.cfg");
      await writeFile(unnamed, legacyFile("", [[1, 0x01, 0, 0, 0, 0, 0, 0]]));

      await withApp({}, async ({ session, configHome }) => {
        await waitFor(() => session.find(byTestId("nav-configs")), 15_000);
        await openConfigs(session);
        assert.equal(
          await textOf(session, "save-state"),
          "Connect to a module to save its configuration.",
        );

        await openFileWith(session, "import-legacy", pumpe);
        await waitForStoredNames(session, ["Pumpe"]);
        const nothing = { value: 0, base: "ms" };
        const none = {
          func: "null",
          inputs: 0,
          t1: nothing,
          t2: nothing,
          negate: 0,
        };
        assert.deepEqual(
          await readJson(join(configsDir(configHome), "Pumpe.json")),
          {
            version: 1,
            module_name: "Pumpe",
            channels: [
              {
                func: "blink",
                inputs: 3,
                t1: { value: 5, base: "ms" },
                t2: { value: 2, base: "s" },
                negate: 255,
              },
              {
                func: "anzug",
                inputs: 4,
                t1: { value: 3, base: "min" },
                t2: nothing,
                negate: 0,
              },
              ...Array(6).fill(none),
            ],
            watchdog: { timeout_tenths: 0, outputs: 0 },
          },
        );

        // The same module name again: the dialog proposes it, says it is taken and stores
        // the second conversion under the name typed instead.
        await openFileWith(session, "import-legacy", pumpe);
        const taken = await expectNameRefused(session, "Pumpe");
        assert.equal(taken.title, "Store converted configuration");
        await typeKeys(session, "Pumpe 2" + KEY.enter);
        await waitForStoredNames(session, ["Pumpe 2", "Pumpe"]);
        assert.deepEqual(
          await readJson(join(configsDir(configHome), "Pumpe 2.json")),
          await readJson(join(configsDir(configHome), "Pumpe.json")),
        );

        // Without a module name the file's own name is proposed, and taken when free.
        await openFileWith(session, "import-legacy", unnamed);
        await waitForStoredNames(session, ["unnamed", "Pumpe 2", "Pumpe"]);
        await openFileWith(session, "import-legacy", unnamed);
        await expectNameRefused(session, "unnamed");
        await typeKeys(session, KEY.escape);
        await waitForNoDialog(session);
        await waitIdle(session);
        assert.deepEqual(await storedNames(session), [
          "unnamed",
          "Pumpe 2",
          "Pumpe",
        ]);

        // Loading needs a module; export and delete don't.
        const load = await rowButton(session, "Pumpe", "load-config");
        assert.equal(await load.property("disabled"), true);
        const tooltip = await session.execute(
          "return arguments[0].parentElement.dataset.tooltip;",
          [load],
        );
        assert.equal(tooltip, "Connect to a module first");
        for (const id of ["export-config", "delete-config"]) {
          const button = await rowButton(session, "Pumpe", id);
          assert.equal(await button.property("disabled"), false, id);
        }
        assert.deepEqual(await session.findAll(byTestId("error-notice")), []);
      });
    });
  },
);

/** The sidebar entries that carry the mark of unwritten edits, with the mark's label. */
function unwrittenMarks(session) {
  return session.execute(`
    return [...document.querySelectorAll('[data-testid$="-unwritten"]')].map((m) =>
      m.dataset.testid.replace(/^nav-/, '').replace(/-unwritten$/, '') + ': ' + m.getAttribute('aria-label'));`);
}

function waitForMarks(session, marks, what) {
  return waitFor(
    async () =>
      JSON.stringify(await unwrittenMarks(session)) === JSON.stringify(marks),
    20_000,
    { what },
  );
}

test(
  "loading a preset says what it changed, the watchdog switched off among it; the sidebar marks the pages with unwritten edits (channels, watchdog, module name) until they are written or discarded",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimApp({}, async ({ session, screenshot, sim }) => {
      await connectToSim(session, sim.link);
      await chooseLanguage(session, "en", "Module");
      assert.deepEqual(await unwrittenMarks(session), []);
      await openConfigs(session);
      await (
        await waitFor(() =>
          session.find(
            `[data-testid="preset-row"][data-name="all-direct"] ${byTestId("load-preset")}`,
          ),
        )
      ).click();
      await waitForPath(session, "/channels");
      const note = await waitFor(() =>
        session.find(byTestId("load-note-text")),
      );
      assert.equal(
        (await note.property("textContent")).trim(),
        "“All Direct” loaded: 8 channels and the watchdog changed; the watchdog is now off. Nothing is sent to the module until you write.",
      );
      await waitForMarks(
        session,
        ["channels: unwritten changes", "watchdog: unwritten changes"],
        "the marks on Channels and Watchdog",
      );
      await screenshot("preset-loaded-en");

      await chooseLanguage(session, "de", "Kanäle");
      assert.equal(
        await textOf(session, "load-note-text"),
        "„All Direct“ geladen: 8 Kanäle und der Watchdog wurden geändert; der Watchdog ist jetzt aus. An das Modul wird nichts gesendet, bevor Sie schreiben.",
      );
      assert.deepEqual(await unwrittenMarks(session), [
        "channels: nicht geschriebene Änderungen",
        "watchdog: nicht geschriebene Änderungen",
      ]);
      await screenshot("preset-loaded-de");

      // The channels written: their mark goes; the notice stays for the watchdog.
      await (await session.find(byTestId("channels-write"))).click();
      await confirmReview(session);
      await waitForMarks(
        session,
        ["watchdog: nicht geschriebene Änderungen"],
        "the channels' mark to go",
      );
      assert.equal((await session.findAll(byTestId("load-note"))).length, 1);

      await openPage(session, "watchdog", "/watchdog");
      await (await session.find(byTestId("watchdog-write"))).click();
      await confirmReview(session);
      await waitForMarks(session, [], "the watchdog's mark to go");
      await waitFor(
        async () => (await session.findAll(byTestId("load-note"))).length === 0,
        5_000,
        { what: "the notice to go once everything it named is written" },
      );

      // A name typed on the module page marks that page; Escape discards it and the mark.
      await openPage(session, "module", "/");
      const name = await session.find(byTestId("module-name"));
      await name.sendKeys("x");
      await waitForMarks(
        session,
        ["module: nicht geschriebene Änderungen"],
        "the module page's mark",
      );
      await name.sendKeys(KEY.escape);
      await waitForMarks(session, [], "the module page's mark to go");
    });
  },
);

/** The unreadable section as shown: file and reason text per row. */
function unreadableRows(session) {
  return session.execute(`
    return [...document.querySelectorAll('[data-testid="unreadable-row"]')].map((row) => [
      row.querySelector('[data-testid="unreadable-file"]').textContent.trim(),
      row.querySelector('[data-testid="unreadable-reason"]').textContent.trim(),
    ]);`);
}

test(
  "files of the folder that are no configuration are listed apart with their reason, and can be deleted",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withApp({}, async ({ session, configHome }) => {
      const dir = configsDir(configHome);
      await mkdir(join(dir, "folder.json"), { recursive: true });
      await writeFile(
        join(dir, "Good.json"),
        JSON.stringify({
          version: 1,
          module_name: "Good",
          channels: Array(8).fill({
            func: "null",
            inputs: 0,
            t1: { value: 0, base: "ms" },
            t2: { value: 0, base: "ms" },
            negate: 0,
          }),
          watchdog: { timeout_tenths: 0, outputs: 0 },
        }),
      );
      await writeFile(join(dir, "empty.json"), "");
      await writeFile(join(dir, "numbers.json"), "[1,2,3]");
      await symlink("/etc/passwd", join(dir, "passwd.json"));

      await waitFor(() => session.find(byTestId("nav-configs")), 15_000);
      await openConfigs(session);
      await waitForStoredNames(session, ["Good"]);
      const english = [
        ["empty.json", "Empty file"],
        ["folder.json", "Not a regular file (a folder or a pipe)"],
        ["numbers.json", "JSON, but not a configuration"],
        ["passwd.json", "A symbolic link, which is not followed"],
      ];
      assert.deepEqual(await unreadableRows(session), english);
      assert.equal(
        (await textOf(session, "unreadable-card")).includes("root:"),
        false,
        "nothing of a link's target is shown",
      );

      await chooseLanguage(session, "de", "Konfigurationen");
      assert.deepEqual(
        (await unreadableRows(session)).map(([, reason]) => reason),
        [
          "Leere Datei",
          "Keine gewöhnliche Datei (ein Ordner oder eine Pipe)",
          "JSON, aber keine Konfiguration",
          "Ein symbolischer Link, dem nicht gefolgt wird",
        ],
      );
      await chooseLanguage(session, "en", "Configurations");

      // A folder is not deleted from here; a link goes itself, never its target.
      const folderDelete = await session.find(
        `[data-testid="unreadable-row"][data-name="folder"] ${byTestId("delete-unreadable")}`,
      );
      assert.equal(await folderDelete.property("disabled"), true);
      await (
        await session.find(
          `[data-testid="unreadable-row"][data-name="passwd"] ${byTestId("delete-unreadable")}`,
        )
      ).click();
      await waitForDialog(session);
      await clickDialogButton(session, "dialog-confirm");
      await waitFor(
        async () => (await unreadableRows(session)).length === 3,
        5_000,
        { what: "the link's row to go" },
      );
      await assert.rejects(lstat(join(dir, "passwd.json")));
      await stat("/etc/passwd");
      assert.deepEqual(await storedNames(session), ["Good"]);
    });
  },
);

test(
  "a stored configuration whose module name no module can store is listed, marked with the reason",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withApp({}, async ({ session, configHome, screenshot }) => {
      const dir = configsDir(configHome);
      await mkdir(dir, { recursive: true });
      const config = (module_name) =>
        JSON.stringify({
          version: 1,
          module_name,
          channels: SIM_CHANNELS,
          watchdog: SIM_WATCHDOG,
        });
      await writeFile(join(dir, "Held.json"), config("Line\u00133"));
      await writeFile(join(dir, "Fine.json"), config("Line 3"));

      await waitFor(() => session.find(byTestId("nav-configs")), 15_000);
      await openConfigs(session);
      await waitFor(
        async () => (await storedNames(session)).length === 2,
        5_000,
        {
          what: "both configurations listed",
        },
      );
      const marks = await session.execute(`
        return [...document.querySelectorAll('[data-testid="stored-row"]')].map((row) => [
          row.dataset.name,
          row.querySelector('[data-testid="stored-name-refused"]')?.getAttribute('title') ?? null,
        ]);`);
      assert.deepEqual(new Map(marks).get("Fine"), null);
      assert.match(
        new Map(marks).get("Held"),
        /^A module can’t store the module name this configuration holds: .+ Loading it takes the channels and the watchdog, not the name\.$/,
      );
      await screenshot("configs-name-refused-en");
    });
  },
);
