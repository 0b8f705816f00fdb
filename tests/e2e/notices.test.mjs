// What the interface says when things go wrong around the connection and the user's files:
// a port on which no module answers, a connection that ends by itself, a reload while
// connected, a port held by another program, files of the wrong kind and names too long;
// errors show at the top of the content, in view, until dismissed.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { openFileWith } from "./gtk_dialogs.mjs";
import {
  skipWithoutApp,
  startPtyDevice,
  withApp,
  withDevice,
  withSimApp,
  withTempDir,
} from "./harness.mjs";
import {
  byTestId,
  choosePort,
  connectTo,
  connectToSim,
  frameReady,
  openPage,
  panelStatus,
  switchLanguage,
  textOf,
  unfocus,
  waitForModel,
  waitForStatus,
} from "./module-session.mjs";
import { KEY, typeKeys, waitForDialog } from "./app_dialogs.mjs";
import { SIM_CHANNELS, SIM_WATCHDOG } from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

const present = async (session, id) =>
  (await session.findAll(byTestId(id))).length > 0;

function waitUntilShown(session, id, timeoutMs = 5_000) {
  return waitFor(() => present(session, id), timeoutMs, {
    what: `${id} to show`,
  });
}

function waitUntilGone(session, id, timeoutMs = 5_000) {
  return waitFor(async () => !(await present(session, id)), timeoutMs, {
    what: `${id} to go`,
  });
}

/**
 * Where an element is: wholly inside the window, and whether it starts above the element
 * `below` (the page's content).
 */
function placeOf(session, id, below) {
  return session.execute(
    `const [id, below] = arguments;
     const r = document.querySelector('[data-testid="' + id + '"]').getBoundingClientRect();
     const b = below && document.querySelector('[data-testid="' + below + '"]').getBoundingClientRect();
     return {
       inView: r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight,
       aboveContent: b ? r.bottom <= b.top : null,
     };`,
    [id, below ?? null],
  );
}

/** Identity, version, serial number and name of a module, as it reports them. */
function sendModule(device) {
  for (const line of [
    "UAR8IO",
    "V2.14",
    "SBHFGDEBC@A@@@@IJ",
    "NBench module",
  ]) {
    device.send(line);
  }
}

test(
  "a port without a module is reported after 3 s and cleared by the first report; an unplug is reported",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withDevice(startPtyDevice, (device) =>
      withApp(
        { args: ["--extra-port", device.path] },
        async ({ session, screenshot }) => {
          await frameReady(session);
          await choosePort(session, device.path);
          const clicked = Date.now();
          await (await session.find(byTestId("connect"))).click();
          await waitForStatus(session, "connected");
          await device.waitForBytes("Q\r");
          assert.equal(await present(session, "no-answer"), false);

          await waitUntilShown(session, "no-answer", 6_000);
          assert.ok(Date.now() - clicked >= 3_000, "reported too early");
          assert.equal(
            await textOf(session, "no-answer-title"),
            `No module answered on ${device.path}`,
          );
          assert.equal(
            await textOf(session, "no-answer-hint"),
            `Check that the module is powered, that its cable is plugged in and that ${device.path} is the module's port. The connection stays open: the module's values appear as soon as it answers.`,
          );
          // The connection stays, marked as silent.
          assert.equal(await panelStatus(session), "connected");
          assert.equal(
            await textOf(session, "connection-no-answer"),
            "No answer",
          );
          assert.equal(await present(session, "disconnect"), true);
          assert.deepEqual(await placeOf(session, "no-answer"), {
            inView: true,
            aboveContent: null,
          });
          await unfocus(session);
          await screenshot("no-module-answered-en");

          await switchLanguage(session, "de", "Modul");
          assert.equal(
            await textOf(session, "no-answer-title"),
            `Kein Modul hat an ${device.path} geantwortet`,
          );
          assert.equal(
            await textOf(session, "connection-no-answer"),
            "Keine Antwort",
          );
          await unfocus(session);
          await screenshot("no-module-answered-de");
          await switchLanguage(session, "en", "Module");

          // The module speaks after all: the notice goes, the module shows.
          sendModule(device);
          await waitForModel(session);
          await waitUntilGone(session, "no-answer");
          assert.equal(await present(session, "connection-no-answer"), false);

          // The device goes away without anyone asking.
          await device.close();
          await waitForStatus(session, "disconnected");
          await waitUntilShown(session, "connection-lost");
          assert.equal(
            await textOf(session, "connection-lost-title"),
            `Connection to ${device.path} lost`,
          );
          assert.deepEqual(await placeOf(session, "connection-lost"), {
            inView: true,
            aboveContent: null,
          });
          // It stays with the port picker until dismissed.
          await session.find(byTestId("port-select"));
          await new Promise((r) => setTimeout(r, 1_000));
          assert.equal(await present(session, "connection-lost"), true);
          await (await session.find(byTestId("dismiss-lost"))).click();
          await waitUntilGone(session, "connection-lost");
        },
      ),
    );
  },
);

test(
  "a reload while connected asks the module again; an unplug offers to connect again; a disconnect is no loss",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimApp({}, async ({ session, sim }) => {
      await connectToSim(session, sim);
      const mark = await sim.mark();
      // The reloaded page runs its timers on a manual clock (the flag is read once, at the
      // start), so that the time to answer can pass without waiting for it.
      await session.execute(
        "localStorage.setItem('orlan-config.manual-clock', '1');",
      );
      await session.command("POST", "/refresh", {});
      await frameReady(session);
      await session.execute(
        "localStorage.removeItem('orlan-config.manual-clock');",
      );
      await waitForStatus(session, "connected");
      await sim.waitForLog((l) => l === "rx Q", { after: mark });
      await waitForModel(session);
      assert.equal(
        await (await session.find(byTestId("module-name"))).property("value"),
        "Bench module",
      );
      await session.execute("window.__ORLAN_CLOCK__.advance(3_500);");
      assert.equal(await present(session, "no-answer"), false);

      // Unplugged: the notice says the adapter is waited for. Once the user stops the wait,
      // it gives the plain advice, and one click on it connects again.
      await sim.control("unplug");
      await waitUntilShown(session, "connection-lost");
      assert.equal(
        await textOf(session, "connection-lost-title"),
        `Connection to ${sim.link} lost`,
      );
      assert.equal(
        await textOf(session, "connection-lost-hint"),
        "Waiting for the adapter: as soon as it is plugged in again, the connection is made again on its own (for up to 10 minutes).",
      );
      await (await session.find(byTestId("stop-waiting"))).click();
      await waitFor(
        async () =>
          (await textOf(session, "connection-lost-hint")) ===
          "The adapter was unplugged or the module went silent. Check the cable and the power, then connect again.",
        5_000,
        { what: "the plain advice" },
      );
      await sim.control("replug");
      await sim.waitForLog((l) => l.startsWith("replug "));
      // Not waited for any more: the module is not connected on its own.
      await new Promise((r) => setTimeout(r, 3_000));
      assert.equal(await panelStatus(session), "disconnected");
      await (await session.find(byTestId("connect-again"))).click();
      await waitForStatus(session, "connected");
      await waitForModel(session);
      assert.equal(await present(session, "connection-lost"), false);

      // The user's own disconnect is not reported as a lost connection.
      await (await session.find(byTestId("disconnect"))).click();
      await waitForStatus(session, "disconnected");
      await new Promise((r) => setTimeout(r, 1_000));
      assert.equal(await present(session, "connection-lost"), false);
      assert.equal(await present(session, "error-notice"), false);
    });
  },
);

test(
  "a port that another program holds is named as such; core port descriptions follow the language",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withDevice(startPtyDevice, async (device) => {
      // Another program takes the port's lock and keeps it.
      const holder = spawn(
        "flock",
        ["--nonblock", device.path, "sleep", "120"],
        {
          stdio: "ignore",
        },
      );
      try {
        await new Promise((r) => setTimeout(r, 500));
        assert.equal(holder.exitCode, null, "flock could not take the lock");
        await withApp(
          { args: ["--extra-port", device.path] },
          async ({ session }) => {
            await frameReady(session);
            const optionText = async () =>
              (
                await (
                  await session.find(
                    `${byTestId("port-select")} option[value="${device.path}"]`,
                  )
                ).property("textContent")
              ).trim();
            await waitFor(
              async () =>
                (await optionText()) === `${device.path} — Virtual port`,
              5_000,
              { what: "the port with its English description" },
            );
            await connectTo(session, device.path);
            await waitForStatus(session, "error");
            // Told once, by what stands in the way, which names the program.
            assert.equal(
              await textOf(session, "diagnosis-title"),
              `${device.path} is in use`,
            );
            assert.equal(await present(session, "connect-error"), false);

            await switchLanguage(session, "de", "Modul");
            assert.equal(
              await optionText(),
              `${device.path} — Virtuelle Schnittstelle`,
            );
          },
        );
      } finally {
        if (holder.exitCode === null && holder.signalCode === null) {
          const ended = once(holder, "exit");
          holder.kill("SIGTERM");
          await ended;
        }
      }
    });
  },
);

test(
  "a file of the wrong kind and a name too long are explained at the top of the page until dismissed",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withTempDir("orlan-notices-", async (files) => {
      const short = join(files, "short.cfg");
      await writeFile(short, "ORLAN\n");
      const exported = join(files, "bench.json");
      await writeFile(
        exported,
        JSON.stringify({
          version: 1,
          module_name: "Bench",
          channels: SIM_CHANNELS,
          watchdog: SIM_WATCHDOG,
        }),
      );

      await withApp({}, async ({ session, screenshot }) => {
        await frameReady(session);
        await openPage(session, "configs", "/configs");
        await waitFor(() => session.find(byTestId("configs-page")), 5_000);

        await openFileWith(session, "import-legacy", short);
        await waitUntilShown(session, "error-notice", 10_000);
        assert.equal(
          await textOf(session, "error-notice"),
          '"short.cfg" is not an Orlan .cfg file: expected 985 bytes, got 6. Choose a configuration file saved by the older Orlan tool.',
        );
        assert.deepEqual(
          await placeOf(session, "error-notice", "configs-page"),
          { inView: true, aboveContent: true },
        );
        await unfocus(session);
        await screenshot("file-error-en");

        // It stays until the user closes it, and speaks the language chosen meanwhile.
        const shortInGerman =
          '"short.cfg" ist keine Orlan-.cfg-Datei: 985 Bytes erwartet, 6 erhalten. Wählen Sie eine Konfigurationsdatei, die mit dem älteren Orlan-Programm gespeichert wurde.';
        await new Promise((r) => setTimeout(r, 1_000));
        assert.equal(await present(session, "error-notice"), true);
        await switchLanguage(session, "de", "Konfigurationen");
        assert.equal(await textOf(session, "error-notice"), shortInGerman);
        await (await session.find(byTestId("dismiss-error"))).click();
        await waitUntilGone(session, "error-notice");

        // The file chooser speaks the interface's language too.
        await openFileWith(session, "import-legacy", short, "Datei öffnen");
        await waitUntilShown(session, "error-notice", 10_000);
        assert.equal(await textOf(session, "error-notice"), shortInGerman);
        await unfocus(session);
        await screenshot("file-error-de");

        // A name the file system refuses; the new error replaces the old one.
        await openFileWith(session, "import", exported, "Datei öffnen");
        // The app's name dialog proposes the file's name, selected: typing replaces it.
        await waitForDialog(session);
        await typeKeys(session, "Pumpe".repeat(60));
        await typeKeys(session, KEY.enter);
        await waitFor(
          async () =>
            (await textOf(session, "error-notice")).startsWith("Der Name"),
          10_000,
          { what: "the name error" },
        );
        assert.equal(
          await textOf(session, "error-notice"),
          // The limit is the file system's name limit (255 here) less ".json".
          `Der Name "${"Pumpe".repeat(8)}…" ist zu lang zum Speichern: Dateinamen fassen hier höchstens 250 Bytes (ein Buchstabe wie ä braucht zwei). Wählen Sie einen kürzeren Namen.`,
        );
        assert.equal(
          (await session.findAll(byTestId("error-notice"))).length,
          1,
        );
        assert.deepEqual(
          await placeOf(session, "error-notice", "configs-page"),
          { inView: true, aboveContent: true },
        );
      });
    });
  },
);
