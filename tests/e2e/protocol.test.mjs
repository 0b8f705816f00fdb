// The printable protocol of the simulated module: identity, matching configurations, the
// channel table, the input-to-output mapping and the watchdog, in both languages; printed
// through the real print dialogue to a PDF that holds the report alone.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdir, mkdtemp, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";
import { printToFile, xdotool } from "./gtk_dialogs.mjs";
import {
  APP,
  SCREENSHOTS,
  captureMainWindow,
  mainWindow,
  makeHome,
  skipWithoutApp,
  stopGroup,
  withApp,
} from "./harness.mjs";
import { startSim } from "./sim.mjs";
import {
  SIM_CHANNELS,
  SIM_WATCHDOG,
  byTestId,
  chooseLanguage,
  connectToSim,
  textOf,
  waitForPath,
} from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

const run = promisify(execFile);

/** Centre of an element in window coordinates. */
function centre(session, id) {
  return session.execute(
    `const r = document.querySelector('[data-testid="${id}"]').getBoundingClientRect();
    return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`,
  );
}

/** Clicks at `[x, y]` inside the X window `id`. */
function clickIn(id, [x, y]) {
  return xdotool(
    "mousemove",
    "--window",
    id,
    String(x),
    String(y),
    "click",
    "1",
  );
}

/** Clicks at `place` until `done()` holds, a few times at most. */
async function retryClick(id, place, done) {
  for (let attempt = 0; attempt < 5; attempt++) {
    await clickIn(id, place);
    try {
      return await waitFor(done, 2_000, { interval: 100 });
    } catch {
      // not yet: the page was still starting
    }
  }
  const shot = join(SCREENSHOTS, "protocol-click-failed.png");
  await captureMainWindow(shot).catch(() => {});
  throw new Error(`a click at ${place} had no effect (see ${shot})`);
}

/**
 * Starts the application as a user does, without automation, with its configuration, data
 * and cache directories below `home`.
 */
function launchApp(home, args) {
  const child = spawn(APP, args, {
    env: {
      ...process.env,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
    },
    detached: true,
    stdio: "ignore",
  });
  return { stop: () => stopGroup(child) };
}

/** The rows of a report table inside section `id`, as cell texts. */
function tableRows(session, id) {
  return session.execute(
    `return [...document.querySelectorAll('[data-testid="${id}"] tbody tr')]
      .map((tr) => [...tr.cells].map((td) => td.textContent.trim()));`,
  );
}

/** The label and value texts of the pairs inside `id`. */
function pairs(session, id) {
  return session.execute(
    `return [...document.querySelectorAll('[data-testid="${id}"] dl > div, [data-testid="${id}"] dl.matching')]
      .map((d) => [d.querySelector('dt').textContent.trim(), d.querySelector('dd').textContent.trim()]);`,
  );
}

test(
  "the protocol shows the module's configuration and prints it alone",
  { skip: skipWithoutApp, timeout: 240_000 },
  async () => {
    const sim = await startSim();
    const home = await makeHome();
    const out = await mkdtemp(join(tmpdir(), "orlan-print-"));
    try {
      // One stored configuration equals the module, one does not.
      const configs = join(home, "config", "net.orlan.config", "configs");
      await mkdir(configs, { recursive: true });
      const config = (watchdog) =>
        JSON.stringify({
          version: 1,
          module_name: "x",
          channels: SIM_CHANNELS,
          watchdog,
        });
      await writeFile(join(configs, "Bench.json"), config(SIM_WATCHDOG));
      await writeFile(
        join(configs, "Other.json"),
        config({ timeout_tenths: 0, outputs: 0 }),
      );

      /** Centres of the buttons a user clicks, measured in the first run. */
      const places = {};
      await withApp(
        { home, args: ["--extra-port", sim.link] },
        async ({ session, screenshot }) => {
          // A fresh start offers the simulator first: the second run connects by a click.
          const picker = await waitFor(
            () => session.find(byTestId("port-select")),
            15_000,
          );
          await waitFor(
            async () => (await picker.property("value")) === sim.link,
            5_000,
            { what: "the simulator as the first port" },
          );
          places.connect = await centre(session, "connect");
          await connectToSim(session, sim.link);
          await (await session.find(byTestId("open-protocol"))).click();
          await waitForPath(session, "/protocol");
          await waitFor(
            () => session.find(byTestId("protocol-watchdog")),
            5_000,
          );
          await waitFor(
            () => session.find(byTestId("protocol-matching")),
            5_000,
            {
              what: "the matching configurations",
            },
          );

          const identity = await pairs(session, "protocol-identity");
          assert.deepEqual(identity, [
            ["Model", "R8IOA"],
            ["Serial", "00:00:01:23:45:67"],
            ["Firmware", "v2.14"],
            ["Name", "Bench module"],
            ["Configuration", "Bench"],
          ]);
          // "May 14, 2025, 1:07 PM"; some ICU versions put a narrow space before PM.
          assert.match(
            await textOf(session, "protocol-generated"),
            /^Generated: [A-Z][a-z]{2} \d{1,2}, \d{4}, \d{1,2}:\d{2}\s[AP]M$/,
          );
          assert.deepEqual(await tableRows(session, "protocol-channels"), [
            ["O0", "Direct", "I0", "—", "—"],
            ["O1", "Turn-on delay", "I1", "3 s", "—"],
            ["O2", "Blink (pulse / pause)", "I0, I1", "500 ms", "2 s"],
            ["O3", "Turn-off delay", "I3", "10 s", "—"],
            ["O4", "Period (pulse / period)", "I4", "500 ms", "1 s"],
            ["O5", "On-pulse", "I5", "2 s", "—"],
            ["O6", "Off-pulse", "¬I6", "1 min", "—"],
            ["O7", "None", "—", "—", "—"],
          ]);
          assert.deepEqual(await tableRows(session, "protocol-mapping"), [
            ["I0", "O0, O2"],
            ["I1", "O1, O2"],
            ["I2", "None"],
            ["I3", "O3"],
            ["I4", "O4"],
            ["I5", "O5"],
            ["I6", "O6"],
            ["I7", "None"],
          ]);
          assert.deepEqual(await pairs(session, "protocol-watchdog"), [
            ["Timeout", "5 s"],
            ["Activate outputs", "O0"],
          ]);
          const headings = await session.execute(`
            return [...document.querySelectorAll('[data-testid="protocol"] th, [data-testid="protocol"] h3')]
              .map((e) => e.textContent.trim());`);
          assert.deepEqual(headings, [
            "Channels",
            "Output",
            "Function",
            "Inputs",
            "Time t1",
            "Time t2",
            "Input → Output Mapping",
            "Input",
            "Outputs",
            "Watchdog",
          ]);
          await screenshot("protocol-en");

          await chooseLanguage(session, "de", "Protokoll");
          // The date follows the language: "14.05.2025, 13:07".
          assert.match(
            await textOf(session, "protocol-generated"),
            /^Erstellt: \d{2}\.\d{2}\.\d{4}, \d{2}:\d{2}$/,
          );
          assert.deepEqual(
            (await pairs(session, "protocol-identity")).map(([label]) => label),
            ["Modell", "Seriennummer", "Firmware", "Name", "Konfiguration"],
          );
          assert.deepEqual((await tableRows(session, "protocol-mapping"))[2], [
            "I2",
            "Keine",
          ]);
          assert.deepEqual((await tableRows(session, "protocol-channels"))[6], [
            "O6",
            "Ausschaltwischer",
            "¬I6",
            "1 min",
            "—",
          ]);
          // German has no text of its own for this title.
          assert.equal(
            await session.execute(
              `return document.querySelector('[data-testid="protocol-watchdog"] h3').textContent.trim();`,
            ),
            "Watchdog",
          );
          await screenshot("protocol-de");
          await chooseLanguage(session, "en", "Protocol");
          // The web view commits local storage in batches about half a second apart, and its
          // storage process dies with the app: give the choice time to reach the disk, so the
          // second run starts in English like the places measured here.
          await new Promise((r) => setTimeout(r, 1_500));

          // Where a user clicks, for the run without automation below.
          places.print = await centre(session, "print");
          await (await session.find(byTestId("nav-module"))).click();
          await waitForPath(session, "/");
          places["open-protocol"] = await centre(session, "open-protocol");
        },
      );

      // The web view ignores window.print() while automation controls it, so the report is
      // printed from a second run without automation, driven with the mouse.
      const pdf = join(out, "protocol.pdf");
      const app = await launchApp(home, ["--extra-port", sim.link]);
      try {
        const main = await waitFor(() => mainWindow(), 20_000, {
          what: "the main window",
        });
        // Clicks that come before the page is ready are repeated.
        const mark = await sim.mark();
        await retryClick(main.id, places.connect, async () =>
          (await sim.logLines()).slice(mark).includes("rx Q"),
        );
        await retryClick(
          main.id,
          places["open-protocol"],
          async () => (await mainWindow()).name === "Protocol · Orlan Config",
        );
        await new Promise((r) => setTimeout(r, 1_000));
        await clickIn(main.id, places.print);
        await printToFile(pdf);
        await waitFor(
          () =>
            stat(pdf).then(
              (s) => s.size > 0,
              () => false,
            ),
          20_000,
          { what: "the printed PDF" },
        );
        // The job writes the file in pieces; let it finish.
        await new Promise((r) => setTimeout(r, 1_000));
      } finally {
        await app.stop();
      }

      const { stdout: info } = await run("pdfinfo", [pdf]);
      assert.match(info, /^Pages:\s+1$/m);
      const { stdout: text } = await run("pdftotext", [pdf, "-"]);
      for (const expected of [
        "R8IOA",
        "00:00:01:23:45:67",
        "Bench module",
        "CONFIGURATION",
        "Turn-on delay",
        "MAPPING",
        "ACTIVATE OUTPUTS",
        "SITE",
        "TECHNICIAN",
        "DATE, SIGNATURE",
      ]) {
        assert.ok(text.includes(expected), `the PDF lacks "${expected}"`);
      }
      // Its own title (pdftotext reads "fi" as a ligature), and nothing of the frame, the top
      // bar or the footer.
      assert.deepEqual(text.match(/protocol/gi), ["protocol"]);
      assert.match(text, /^Con(fi|\ufb01)guration protocol$/m);
      for (const absent of [
        /orlan/i,
        /print/i,
        /configurations/i,
        /disconnect/i,
        /language/i,
      ]) {
        assert.doesNotMatch(text, absent);
      }
      await mkdir(SCREENSHOTS, { recursive: true });
      await run("pdftoppm", [
        "-png",
        "-r",
        "100",
        "-singlefile",
        pdf,
        join(SCREENSHOTS, "protocol-print"),
      ]);
    } finally {
      await sim.stop();
      await rm(home, { recursive: true, force: true });
      await rm(out, { recursive: true, force: true });
    }
  },
);
