// Work is not lost by leaving: closing the window or disconnecting with unwritten edits asks
// first; closing during a channel write asks again about the half-written module; a write
// goes on while another page is open and can't be started twice; a write cut by an unplugged
// adapter says so in the user's language and the Write button stops reporting progress.
//
// A write is held mid-way by the module's side of the line: the simulator sends XOFF, and the
// app's link holds its output until the XON (what the app sent regardless would be lost, and
// the simulator's log would say "rx-lost").

import assert from "node:assert/strict";
import { test } from "node:test";
import {
  KEY,
  clickDialogButton,
  confirmReview,
  focusedTestId,
  mainWindowShown,
  requestWindowClose,
  typeKeys,
  waitForDialog,
  waitForNoDialog,
  waitForReview,
} from "./app_dialogs.mjs";
import { skipWithoutApp, withSimApp } from "./harness.mjs";
import { frameReady, waitForStatus } from "./module-session.mjs";
import {
  byTestId,
  chooseLanguage,
  connectToSim,
  openPage,
  pathname,
  textOf,
  waitForPath,
} from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

/** Waits until the main window has gone from the display. */
function waitForWindowGone() {
  return waitFor(async () => !(await mainWindowShown()), 10_000, {
    what: "the main window to close",
  });
}

/** Loads the preset `name` into the editors, which leaves the channel page open. */
async function loadPreset(session, name) {
  await openPage(session, "configs", "/configs");
  const load = await waitFor(() =>
    session.find(
      `[data-testid="preset-row"][data-name="${name}"] ${byTestId("load-preset")}`,
    ),
  );
  await load.click();
  await waitForPath(session, "/channels");
}

/** The channel page's header buttons: the Write button's text and whether each is enabled. */
function writeButtons(session) {
  return session.execute(`
    const q = (id) => document.querySelector('[data-testid="' + id + '"]');
    return {
      write: q('channels-write').textContent.trim(),
      writeEnabled: !q('channels-write').disabled,
      discardEnabled: !q('channels-discard').disabled,
    };`);
}

function waitForWriteLabel(session, pattern, timeoutMs = 10_000) {
  return waitFor(
    async () => pattern.test((await writeButtons(session)).write),
    timeoutMs,
    { what: `the Write button to read ${pattern}` },
  );
}

/** The channel lines ("z…") and reboots ("X") the module received after log line `mark`. */
async function writesSince(sim, mark) {
  return (await sim.logLines())
    .slice(mark)
    .filter((l) => /^rx [zX]/.test(l))
    .map((l) => l.slice(3, 5));
}

test(
  "with unwritten edits, disconnecting and closing the window ask first; without, the window closes at once",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimApp({}, async ({ session, screenshot, sim }) => {
      await connectToSim(session, sim.link);
      await openPage(session, "watchdog", "/watchdog");
      await (await session.find(byTestId("watchdog-output-3"))).click();
      const card = await session.find(byTestId("watchdog-card"));
      assert.notEqual(await card.attribute("data-modified"), null);

      // Disconnect: Escape keeps the connection and the edit.
      await (await session.find(byTestId("disconnect"))).click();
      assert.deepEqual(await waitForDialog(session), {
        kind: "question",
        title: "Disconnect from the module?",
        message:
          "Your changes to channels, watchdog or module name have not been written to the module. Disconnecting discards them.",
        confirm: "Disconnect anyway",
        cancel: "Cancel",
        value: null,
        error: null,
      });
      await typeKeys(session, KEY.escape);
      await waitForNoDialog(session);
      await waitForStatus(session, "connected");
      assert.notEqual(await card.attribute("data-modified"), null);

      // Closing the window: Cancel keeps it open.
      await requestWindowClose();
      assert.deepEqual(await waitForDialog(session), {
        kind: "question",
        title: "Close Orlan Config?",
        message:
          "Your changes to channels, watchdog or module name have not been written to the module. Closing the window discards them.",
        confirm: "Close anyway",
        cancel: "Cancel",
        value: null,
        error: null,
      });
      await screenshot("close-unsaved-en");
      await clickDialogButton(session, "dialog-cancel");
      await waitForNoDialog(session);
      assert.equal(await mainWindowShown(), true);

      await chooseLanguage(session, "de", "Watchdog");
      await requestWindowClose();
      const german = await waitForDialog(session);
      assert.deepEqual(
        [german.title, german.confirm, german.cancel],
        ["Orlan Konfigurator schließen?", "Trotzdem schließen", "Abbrechen"],
      );
      await screenshot("close-unsaved-de");
      await typeKeys(session, KEY.escape);
      await waitForNoDialog(session);

      // Disconnecting anyway drops the edit with the module.
      await (await session.find(byTestId("disconnect"))).click();
      assert.equal((await waitForDialog(session)).confirm, "Trotzdem trennen");
      await clickDialogButton(session, "dialog-confirm");
      await waitForStatus(session, "disconnected");
      await waitForPath(session, "/");

      // Nothing left to lose: the window closes without a question.
      await requestWindowClose();
      await waitForWindowGone();
    });
  },
);

/**
 * Whether the dialog on top draws its Cancel as the default and its confirmation as a
 * warning, as a question whose confirmation loses work does.
 */
function safeLook(session) {
  return session.execute(`
    const top = [...document.querySelectorAll('[data-testid="dialog-backdrop"]')]
      .filter((d) => !d.inert).at(-1);
    const q = (id) => top.querySelector('[data-testid="' + id + '"]');
    return { cancel: q('dialog-cancel').dataset.default ?? null,
             confirm: q('dialog-confirm').dataset.default ?? null };`);
}

test(
  "Enter in every question whose confirmation loses work keeps the work: the module stays connected with its edits, the window open, the stored configuration listed",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimApp({}, async ({ session, screenshot, sim }) => {
      await connectToSim(session, sim.link);
      // Something stored to delete: the module's values under a name of its own.
      await openPage(session, "configs", "/configs");
      const name = await waitFor(() => session.find(byTestId("config-name")));
      await name.clear();
      await name.sendKeys("Keep me");
      await (await session.find(byTestId("save-config"))).click();
      await waitFor(() =>
        session.find('[data-testid="stored-row"][data-name="Keep me"]'),
      );
      await openPage(session, "watchdog", "/watchdog");
      await (await session.find(byTestId("watchdog-output-3"))).click();
      const edited = async () =>
        (await (
          await session.find(byTestId("watchdog-card"))
        ).attribute("data-modified")) !== null;
      assert.equal(await edited(), true);

      const cases = [
        {
          what: "the disconnect question",
          page: ["watchdog", "/watchdog"],
          open: async () =>
            (await session.find(byTestId("disconnect"))).click(),
          title: "Disconnect from the module?",
          shot: "disconnect-unsaved-en",
          kept: async () => {
            await waitForStatus(session, "connected");
            assert.equal(await pathname(session), "/watchdog");
            assert.equal(await edited(), true);
          },
        },
        {
          what: "the close question",
          page: ["watchdog", "/watchdog"],
          open: requestWindowClose,
          title: "Close Orlan Config?",
          kept: async () => {
            assert.equal(await mainWindowShown(), true);
            assert.equal(await edited(), true);
          },
        },
        {
          what: "the delete question",
          page: ["configs", "/configs"],
          open: async () =>
            (
              await session.find(
                `[data-testid="stored-row"][data-name="Keep me"] ${byTestId("delete-config")}`,
              )
            ).click(),
          title: "Delete configuration",
          kept: async () => {
            assert.equal(
              (
                await session.findAll(
                  '[data-testid="stored-row"][data-name="Keep me"]',
                )
              ).length,
              1,
            );
          },
        },
      ];
      for (const c of cases) {
        await openPage(session, ...c.page);
        await c.open();
        const dialog = await waitForDialog(session);
        assert.equal(dialog.title, c.title, c.what);
        assert.equal(await focusedTestId(session), "dialog-cancel", c.what);
        assert.deepEqual(
          await safeLook(session),
          { cancel: "true", confirm: null },
          c.what,
        );
        if (c.shot) await screenshot(c.shot);
        await typeKeys(session, KEY.enter);
        await waitForNoDialog(session);
        // Give a wrongly taken confirmation the time to show.
        await new Promise((r) => setTimeout(r, 500));
        await c.kept();
      }

      // The same from the keyboard alone, in German: Enter on Disconnect asks, Enter keeps.
      await openPage(session, "watchdog", "/watchdog");
      await chooseLanguage(session, "de", "Watchdog");
      await session.execute(
        "document.querySelector('[data-testid=\"disconnect\"]').focus();",
      );
      await typeKeys(session, KEY.enter);
      assert.equal((await waitForDialog(session)).title, "Vom Modul trennen?");
      assert.equal(await focusedTestId(session), "dialog-cancel");
      await screenshot("disconnect-unsaved-de");
      await typeKeys(session, KEY.enter);
      await waitForNoDialog(session);
      await new Promise((r) => setTimeout(r, 500));
      await waitForStatus(session, "connected");
      assert.equal(await edited(), true);
    });
  },
);

test(
  "agreeing to the close question closes the window",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimApp({}, async ({ session, sim }) => {
      await connectToSim(session, sim.link);
      await openPage(session, "watchdog", "/watchdog");
      await (await session.find(byTestId("watchdog-output-3"))).click();
      await requestWindowClose();
      // Closing loses the edit: Cancel has the focus and Enter, Close anyway takes a choice.
      await waitForDialog(session);
      assert.equal(await focusedTestId(session), "dialog-cancel");
      // The window may be gone before the driver has answered.
      await clickDialogButton(session, "dialog-confirm").catch(() => {});
      await waitForWindowGone();
    });
  },
);

test(
  "a channel write goes on while another page is open, can't start twice, and closing asks twice",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimApp({}, async ({ session, sim }) => {
      await connectToSim(session, sim.link);
      await loadPreset(session, "all-direct");
      const mark = await sim.mark();
      // The write is held at its first line (the hold starts once the review is open, so
      // that reading it does not count against the module's patience).
      await (await session.find(byTestId("channels-write"))).click();
      await waitForReview(session);
      await sim.control("xoff");
      await confirmReview(session);
      await waitForWriteLabel(session, /^Writing output O0…$/);
      // What is being written takes no edits meanwhile.
      assert.deepEqual(
        await session.execute(
          `const q = (id) => document.querySelector('[data-testid="' + id + '"]');
           return [q('channel-3').dataset.locked, q('channel-3-func').disabled,
                   q('channel-3-input-0').disabled];`,
        ),
        ["true", true, true],
      );

      // Closing asks about the edits, then about the half-written module.
      await requestWindowClose();
      // The module holds the line for 5 s at most: the answer is one round of keys, from
      // Cancel (which has the focus) to Close anyway.
      assert.equal((await waitForDialog(session)).title, "Close Orlan Config?");
      await typeKeys(session, KEY.tab + KEY.enter);
      assert.deepEqual(await waitForDialog(session), {
        kind: "question",
        title: "Leave the module half-written?",
        message:
          "A write to the module is still running. Stopping it now leaves the module half-written, with some settings new and some old. Choose Cancel to let it finish.",
        confirm: "Close anyway",
        cancel: "Cancel",
        value: null,
        error: null,
      });
      await typeKeys(session, KEY.escape);
      await waitForNoDialog(session);
      assert.equal(await mainWindowShown(), true);

      // Away and back: the write still shows, and Write can't start a second one.
      await openPage(session, "configs", "/configs");
      await openPage(session, "channels", "/channels");
      assert.deepEqual(await writeButtons(session), {
        write: "Writing output O0…",
        writeEnabled: false,
        discardEnabled: false,
      });
      await (await session.find(byTestId("channels-write"))).click();

      await sim.control("xon");
      await waitForWriteLabel(session, /^Write & reboot$/, 20_000);
      // Each channel once, then one reboot: the second press started nothing.
      assert.deepEqual(await writesSince(sim, mark), [
        "z0",
        "z1",
        "z2",
        "z3",
        "z4",
        "z5",
        "z6",
        "z7",
        "X",
      ]);
      assert.deepEqual(
        (await sim.logLines())
          .slice(mark)
          .filter((l) => l.startsWith("rx-lost")),
        [],
        "nothing was sent while the module held the line",
      );
      assert.deepEqual(
        await session.findAll(
          'section[data-testid^="channel-"][data-modified]',
        ),
        [],
      );
      assert.deepEqual(await session.findAll(byTestId("error-notice")), []);
    });
  },
);

test(
  "a write cut by an unplugged adapter reports it in German and the Write button stops saying it writes",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withSimApp({}, async ({ session, screenshot, sim }) => {
      await frameReady(session);
      await chooseLanguage(session, "de", "Modul");
      await connectToSim(session, sim.link);
      await loadPreset(session, "all-direct");
      const mark = await sim.mark();
      await (await session.find(byTestId("channels-write"))).click();
      await waitForReview(session);
      await sim.control("xoff");
      await confirmReview(session);
      await waitForWriteLabel(session, /^Schreibe Ausgang O0…$/);
      // Unplugged while the write waits between two channels: the next one still reports
      // its progress before its line fails.
      await sim.control("xon");
      await sim.waitForLog((l) => l.startsWith("rx z0"), { after: mark });
      await sim.control("unplug");
      await waitForStatus(session, "disconnected");
      await waitFor(
        async () =>
          (await session.findAll(byTestId("error-notice"))).length > 0,
        10_000,
        { what: "the error notice" },
      );
      // Refused as not connected, or (should the line fail first) a write error with the
      // system's own reason after the translated text.
      assert.match(
        await textOf(session, "error-notice"),
        /^(Nicht verbunden\.|Schreibfehler: \S.*)$/,
      );
      assert.equal((await writeButtons(session)).write, "Schreiben & Neustart");
      // No late progress brings the old text back.
      await new Promise((r) => setTimeout(r, 1_500));
      assert.equal((await writeButtons(session)).write, "Schreiben & Neustart");
      await screenshot("channels-de-unplugged");
    });
  },
);
