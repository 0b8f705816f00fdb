// What the page says of the connection is what the core holds. After a flash, a restored
// backup and the closed "Connected … again" notice, the button of the finished flash shows
// the module the core holds instead of connecting a second time (which the core refuses,
// and which once left the page in "Error" with no Disconnect and every Connect failing).
// The dot turns green only once the module answered, and what the module said goes with
// its connection. A port whose device went away is marked as gone in the picker, and a
// connect to it is told once. A Write held back by a field says which field.

import assert from "node:assert/strict";
import { test } from "node:test";
import { chooseFile } from "./gtk_dialogs.mjs";
import { clickDialogButton, waitForDialog } from "./app_dialogs.mjs";
import {
  skipWithoutApp,
  startPtyDevice,
  withApp,
  withDevice,
  withSimApp,
} from "./harness.mjs";
import { withFlashBench } from "./flash_bench.mjs";
import {
  byTestId,
  chooseLanguage,
  choosePort,
  connectToSim,
  openPage,
  textOf,
  waitForPath,
} from "./ui_helpers.mjs";
import { clearByKeys, typeKeys } from "./keys.mjs";
import { frameReady, switchLanguage, unfocus } from "./module-session.mjs";
import { waitFor } from "./webdriver.mjs";

const present = async (session, id) =>
  (await session.findAll(byTestId(id))).length > 0;

const panelStatus = async (session) =>
  (await session.find(byTestId("connection-panel"))).attribute("data-status");

/** The texts of the buttons a person sees, by test id. */
const buttons = (session) =>
  session.execute(`
    return [...document.querySelectorAll('button[data-testid]')]
      .map((b) => b.dataset.testid);`);

test(
  "after a flash, Restore configuration and the closed reconnected notice, the module is shown, not connected twice",
  { skip: skipWithoutApp, timeout: 180_000 },
  () =>
    withFlashBench(
      11,
      ["--flash-clears-settings"],
      async ({ session, screenshot, sim, file }) => {
        await openPage(session, "firmware", "/firmware");
        await (await session.find(byTestId("flash"))).click();
        await chooseFile("Open File", file);
        await waitForDialog(session);
        await clickDialogButton(session, "dialog-confirm");
        await waitFor(() => session.find(byTestId("flash-done")), 30_000, {
          what: "the flash to end",
        });

        // Back on the module: the backup goes into the editors, and its review is put off.
        await (
          await waitFor(
            () => session.find(byTestId("restore-backup")),
            15_000,
            {
              what: "the offer to restore the backup",
            },
          )
        ).click();
        await waitForDialog(session);
        await clickDialogButton(session, "dialog-cancel");
        await waitFor(() => session.find(byTestId("restored")), 5_000, {
          what: "the note that the backup is loaded",
        });

        // The person closes the green notice at the top.
        await (
          await waitFor(
            () => session.find(byTestId("dismiss-reconnected")),
            5_000,
            {
              what: "the reconnected notice",
            },
          )
        ).click();
        await waitFor(
          async () => !(await present(session, "reconnected")),
          5_000,
          {
            what: "the notice to close",
          },
        );

        // The core still holds the port, and the page says so: no Reconnect anywhere.
        assert.equal(await panelStatus(session), "connected");
        assert.equal(
          await textOf(session, "flash-reconnect-hint"),
          `Connected to ${sim.link} again`,
        );
        const shown = await buttons(session);
        assert.ok(shown.includes("disconnect"), shown.join());
        assert.ok(
          !shown.includes("reconnect") && !shown.includes("connect-again"),
          shown.join(),
        );

        await screenshot("status-show-module-en");
        await chooseLanguage(session, "de", "Modul anzeigen", "show-module");
        await screenshot("status-show-module-de");
        await chooseLanguage(session, "en", "Show the module", "show-module");

        // The flash's button shows the module, which is still connected.
        const opens = (await sim.logLines()).filter((l) => l === "open").length;
        await (await session.find(byTestId("show-module"))).click();
        await waitForPath(session, "/");
        await waitFor(
          async () =>
            (await textOf(session, "module-serial")) === "00:00:01:23:45:67",
          10_000,
          { what: "the module's serial number" },
        );
        assert.equal(await panelStatus(session), "connected");
        assert.equal(await present(session, "error-notice"), false);
        assert.equal(await present(session, "connect-error"), false);
        assert.equal(
          (await sim.logLines()).filter((l) => l === "open").length,
          opens,
        );

        // Disconnect (letting the restored edits go) and Connect work as ever.
        await (await session.find(byTestId("disconnect"))).click();
        await waitForDialog(session);
        await clickDialogButton(session, "dialog-confirm");
        await waitFor(
          async () => (await panelStatus(session)) === "disconnected",
          5_000,
          {
            what: "the disconnect",
          },
        );
        await connectToSim(session, sim.link);
        assert.equal(await panelStatus(session), "connected");
        assert.equal(await present(session, "error-notice"), false);
      },
      "orlan-status-",
    ),
);

/** Moves the pointer onto `element` and leaves it resting there. */
async function hover(session, element) {
  await session.command("POST", "/actions", {
    actions: [
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          {
            type: "pointerMove",
            duration: 0,
            origin: element.toJSON(),
            x: 0,
            y: 0,
          },
        ],
      },
    ],
  });
}

/** The texts of the tooltips on screen. */
const shownTooltips = (session) =>
  session.execute(`
    return [...document.querySelectorAll('[data-tooltip]')]
      .filter((t) => getComputedStyle(t, '::after').visibility === 'visible')
      .map((t) => t.dataset.tooltip);`);

/** The connection panel's dot colour, its line under the port, and whether the module answered. */
const panel = (session) =>
  session.execute(`
    const p = document.querySelector('[data-testid="connection-panel"]');
    const dot = p.querySelector('[data-testid="connection-dot"]');
    return {
      status: p.dataset.status,
      answered: p.dataset.answered === 'true',
      dot: dot ? [...dot.classList].find((c) => c.startsWith('bg-')) : null,
      line: p.querySelector('[data-testid="connection-waiting-module"]')?.textContent.trim() ?? null,
    };`);

test(
  "the dot is neutral with 'Waiting for the module…' until the module answers; its error goes when it is disconnected",
  { skip: skipWithoutApp, timeout: 120_000 },
  () =>
    withDevice(startPtyDevice, (device) =>
      withApp(
        { args: ["--extra-port", device.path] },
        async ({ session, screenshot }) => {
          const connect = async () => {
            await choosePort(session, device.path);
            await (await session.find(byTestId("connect"))).click();
            await waitFor(
              async () => (await panel(session)).status === "connected",
              5_000,
              {
                what: "the connection",
              },
            );
          };
          await frameReady(session);

          // In German: open, not yet answered.
          await switchLanguage(session, "de", "Modul");
          await connect();
          assert.deepEqual(await panel(session), {
            status: "connected",
            answered: false,
            dot: "bg-slate-400",
            line: "Warte auf das Modul…",
          });
          await unfocus(session);
          await screenshot("status-waiting-for-module-de");

          // The module answers: green, and the line goes.
          device.send("V2.14");
          await waitFor(async () => (await panel(session)).answered, 5_000, {
            what: "the module's answer",
          });
          assert.deepEqual(await panel(session), {
            status: "connected",
            answered: true,
            dot: "bg-green-500",
            line: null,
          });

          // A line the module garbles is shown, and goes once the module is disconnected.
          device.send("U");
          await waitFor(() => present(session, "error-notice"), 5_000, {
            what: "the module's error",
          });
          // The pointer resting on its dismiss button shows the tooltip, which goes with the
          // notice: the web view's own tooltip stayed on screen after it.
          await hover(session, await session.find(byTestId("dismiss-error")));
          await waitFor(
            async () => (await shownTooltips(session)).length > 0,
            3_000,
            {
              what: "the tooltip",
            },
          );
          assert.deepEqual(await shownTooltips(session), ["Schließen"]);
          await new Promise((r) => setTimeout(r, 800));
          await screenshot("status-tooltip-de");
          await (await session.find(byTestId("dismiss-error"))).click();
          assert.equal(await present(session, "error-notice"), false);
          assert.deepEqual(await shownTooltips(session), []);
          device.send("U");
          await waitFor(() => present(session, "error-notice"), 5_000, {
            what: "the module's error again",
          });
          await (await session.find(byTestId("disconnect"))).click();
          await waitFor(
            async () => (await panel(session)).status === "disconnected",
            5_000,
            {
              what: "the disconnect",
            },
          );
          assert.equal(await present(session, "error-notice"), false);

          // In English, again before the module answers.
          await switchLanguage(session, "en", "Module");
          await connect();
          assert.equal((await panel(session)).line, "Waiting for the module…");
          await unfocus(session);
          await screenshot("status-waiting-for-module-en");
        },
      ),
    ),
);

/** The picker's label of `path` and whether it is marked as gone. */
const pickerEntry = (session, path) =>
  session.execute(
    `const o = [...document.querySelectorAll('[data-testid="port-select"] option')]
       .find((o) => o.value === arguments[0]);
     return o ? { label: o.textContent.trim(), gone: o.dataset.gone === 'true' } : null;`,
    [path],
  );

test(
  "an unplugged port is marked as gone in the picker; connecting to it is told once",
  { skip: skipWithoutApp, timeout: 120_000 },
  () =>
    withSimApp({}, async ({ session, screenshot, sim }) => {
      await connectToSim(session, sim.link);
      assert.deepEqual(
        await pickerEntry(session, sim.link),
        null,
        "no picker while connected",
      );

      await sim.control("unplug");
      await waitFor(
        async () => (await pickerEntry(session, sim.link))?.gone === true,
        5_000,
        { what: "the port marked as gone" },
      );
      assert.deepEqual(await pickerEntry(session, sim.link), {
        label: `${sim.link} — not there any more`,
        gone: true,
      });
      await unfocus(session);
      await screenshot("status-port-gone-en");

      // Connect anyway: one box says that it is not there, and what to do.
      await (await session.find(byTestId("connect"))).click();
      await waitFor(
        async () => (await panelStatus(session)) === "error",
        5_000,
        {
          what: "the failed connect",
        },
      );
      assert.equal(
        await textOf(session, "diagnosis-title"),
        `${sim.link} is not there`,
      );
      assert.equal(await present(session, "connect-error"), false);
      assert.equal(await present(session, "error-notice"), false);
      await unfocus(session);
      await screenshot("status-connect-error-once-en");

      await switchLanguage(session, "de", "Modul");
      assert.equal(
        (await pickerEntry(session, sim.link)).label,
        `${sim.link} — nicht mehr vorhanden`,
      );
      await unfocus(session);
      await screenshot("status-port-gone-de");

      // Plugged in again and listed anew: an ordinary port again.
      await sim.control("replug");
      await (await session.find(byTestId("refresh-ports"))).click();
      await waitFor(
        async () => (await pickerEntry(session, sim.link))?.gone === false,
        5_000,
        { what: "the port back" },
      );
    }),
);

/** The channels page's Write: whether it is off, its tooltip, and the line that says why. */
const writeState = (session) =>
  session.execute(`
    const q = (id) => document.querySelector('[data-testid="' + id + '"]');
    return {
      disabled: q('channels-write').disabled,
      tooltip: q('channels-write-tooltip').getAttribute('title'),
      line: q('channels-write-blocked')?.textContent.trim() ?? null,
    };`);

test(
  "Write held back by a field that can't be written names the field, in the tooltip and under the header",
  { skip: skipWithoutApp, timeout: 120_000 },
  () =>
    withSimApp({}, async ({ session, screenshot, sim }) => {
      await connectToSim(session, sim.link);
      await switchLanguage(session, "de", "Modul");
      await openPage(session, "channels", "/channels");
      const field = () =>
        session.find(`${byTestId("channel-2")} ${byTestId("time-t1-value")}`);

      // Text that is no number, typed into output 2's first time.
      await clearByKeys(await field());
      await typeKeys(await field(), "x");
      const german =
        "Schreiben ist gesperrt: Das Feld „Ausgang O2 · Puls (t1)“ enthält einen Wert, der nicht geschrieben werden kann.";
      await waitFor(
        async () => (await writeState(session)).line === german,
        5_000,
        {
          what: "the line under the header",
        },
      );
      assert.deepEqual(await writeState(session), {
        disabled: true,
        tooltip: german,
        line: german,
      });
      await screenshot("status-write-blocked-de");

      // Left, the field shows its value again: Write is free and nothing is said.
      await unfocus(session);
      await waitFor(
        async () => (await writeState(session)).line === null,
        5_000,
        {
          what: "the line to go",
        },
      );
      assert.equal((await writeState(session)).tooltip, null);

      await switchLanguage(session, "en", "Channels");
      await clearByKeys(await field());
      await typeKeys(await field(), "x");
      const english =
        "Write is off: the field “Output O2 · Pulse (t1)” holds a value that cannot be written.";
      await waitFor(
        async () => (await writeState(session)).line === english,
        5_000,
        {
          what: "the line under the header",
        },
      );
      assert.equal((await writeState(session)).tooltip, english);
      await screenshot("status-write-blocked-en");
    }),
);
