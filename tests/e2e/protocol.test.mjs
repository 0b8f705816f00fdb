// The printable protocol of the simulated module: identity, matching configurations, the
// channel table, the input-to-output mapping and the watchdog, in both languages; printed
// through the real print dialogue to a PDF that holds the report alone.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import {
  copyFile,
  mkdir,
  mkdtemp,
  rm,
  stat,
  writeFile,
} from "node:fs/promises";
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
import { KEY, typeKeys } from "./keys.mjs";
import { unfocus } from "./module-session.mjs";
import { waitFor } from "./webdriver.mjs";

const run = promisify(execFile);

/** The fields as a technician fills them in, the remarks on two lines. */
const FIELDS = {
  site: "Pump hall 3",
  position: "Cabinet B, rail 2",
  technician: "M. Keller",
  remarks: `Outputs 4 and 5 checked on site.${KEY.enter}Watchdog tested with the line pulled.`,
};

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

/** Scrolls every scrolled part of the page back to its top. */
const scrollToTop = (session) =>
  session.execute(
    `for (const e of document.querySelectorAll('*')) if (e.scrollTop > 0) e.scrollTop = 0;`,
  );

/** Rests the pointer on the sheet's date, away from anything that shows a tooltip. */
async function restPointer(session) {
  const date = await session.find(byTestId("protocol-generated"));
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
            origin: date.toJSON(),
            x: 0,
            y: 0,
          },
        ],
      },
    ],
  });
}

/**
 * The web view commits local storage in batches about half a second apart, and its storage
 * process dies with the app: gives what was stored time to reach the disk, so that the next
 * run finds it.
 */
const settleStorage = () => new Promise((r) => setTimeout(r, 1_500));

/** Per language: the window's title on the protocol, and the print dialogues' titles. */
const WINDOW = {
  en: {
    title: "Protocol · Orlan Config",
    dialogs: { print: "Print", file: "Select a filename" },
  },
  de: {
    title: "Protokoll · Orlan Konfigurator",
    dialogs: { print: "Drucken", file: "Dateiname auswählen" },
  },
};

/**
 * Starts the app without automation on `home`, connects, opens the protocol and prints it to
 * `pdf` with the mouse at `places`, as measured in the window's language `lang`.
 */
async function printWithoutAutomation(home, sim, places, lang, pdf) {
  const app = launchApp(home, ["--extra-port", sim.link]);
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
      async () => (await mainWindow()).name === WINDOW[lang].title,
    );
    await new Promise((r) => setTimeout(r, 1_000));
    await clickIn(main.id, places.print);
    await printToFile(pdf, WINDOW[lang].dialogs);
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
}

/** The rows of a report table inside section `id`, as cell texts; pictures left out. */
function tableRows(session, id) {
  return session.execute(
    `return [...document.querySelectorAll('[data-testid="${id}"] tbody tr')]
      .map((tr) => [...tr.cells].filter((td) => !td.querySelector('svg'))
        .map((td) => td.textContent.trim()));`,
  );
}

/** Each channel row's picture: its role and what it says to a screen reader. */
function pictures(session) {
  return session.execute(
    `return [...document.querySelectorAll('[data-testid="protocol-channels"] tbody tr')]
      .map((tr) => tr.querySelector('svg[role="img"]'))
      .map((svg) => svg && [svg.dataset.testid, svg.getAttribute('aria-label')]);`,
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

      /** Centres of the buttons a user clicks, per language, measured under automation. */
      const places = { en: {}, de: {} };
      await withApp(
        { home, args: ["--extra-port", sim.link] },
        async ({ session, screenshot }) => {
          // A fresh start offers the simulator first: the runs below connect by a click.
          const picker = await waitFor(
            () => session.find(byTestId("port-select")),
            15_000,
          );
          await waitFor(
            async () => (await picker.property("value")) === sim.link,
            5_000,
            { what: "the simulator as the first port" },
          );
          places.en.connect = await centre(session, "connect");
          await connectToSim(session, sim.link);
          places.en["open-protocol"] = await centre(session, "open-protocol");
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
          places.en.print = await centre(session, "print");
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
          // Each row draws its channel, and says in words what the drawing shows.
          assert.deepEqual(await pictures(session), [
            ["protocol-timing-0", "Output O0: on while input I0 is on."],
            [
              "protocol-timing-1",
              "Output O1: on 3 s after input I1 comes on; off when input I1 goes off.",
            ],
            [
              "protocol-timing-2",
              "Output O2: blinks 500 ms on, 2 s off while its input signal (I0, I1) is on.",
            ],
            [
              "protocol-timing-3",
              "Output O3: on when input I3 comes on; off 10 s after input I3 goes off.",
            ],
            [
              "protocol-timing-4",
              "Output O4: on for 500 ms of every 1 s while input I4 is on.",
            ],
            [
              "protocol-timing-5",
              "Output O5: on for 2 s when input I5 comes on.",
            ],
            // Inverted: the input coming on ends the signal.
            [
              "protocol-timing-6",
              "Output O6: on for 1 min when input I6 comes on.",
            ],
            ["protocol-timing-7", "Output O7: None, no timing."],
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
            "Timing",
            "Input → Output Mapping",
            "Input",
            "Outputs",
            "Watchdog",
          ]);
          await restPointer(session);
          await screenshot("protocol-en");

          // What the technician fills in before printing, typed as they type it.
          for (const [field, text] of Object.entries(FIELDS)) {
            const input = await session.find(byTestId(`protocol-${field}`));
            await typeKeys(input, text);
          }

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
          assert.equal(
            (await pictures(session))[2][1],
            "Ausgang O2: blinkt 500 ms ein, 2 s aus, solange sein Eingangssignal (I0, I1) anliegt.",
          );
          // The page as it opens in the runs below: scrolled to the top (typing the remarks
          // scrolled it down).
          await unfocus(session);
          await scrollToTop(session);
          await screenshot("protocol-de");
          places.de.print = await centre(session, "print");
          await (await session.find(byTestId("nav-module"))).click();
          await waitForPath(session, "/");
          places.de["open-protocol"] = await centre(session, "open-protocol");
          await (await session.find(byTestId("disconnect"))).click();
          await waitFor(() => session.find(byTestId("connect")), 5_000);
          places.de.connect = await centre(session, "connect");
          await settleStorage();
        },
      );

      // The web view ignores window.print() while automation controls it, so the report is
      // printed from runs without automation, driven with the mouse: German first, as the
      // run above left it, then English.
      const pdfs = {
        de: join(out, "protocol-de.pdf"),
        en: join(out, "protocol-en.pdf"),
      };
      await printWithoutAutomation(home, sim, places.de, "de", pdfs.de);
      await withApp(
        { home, args: ["--extra-port", sim.link] },
        async ({ session }) => {
          await chooseLanguage(session, "en", "Module");
          await settleStorage();
        },
      );
      await printWithoutAutomation(home, sim, places.en, "en", pdfs.en);

      // Kept to look at, also when what follows fails: each PDF and its page.
      await mkdir(SCREENSHOTS, { recursive: true });
      for (const [lang, name] of [
        ["en", "protocol-print"],
        ["de", "protocol-print-de"],
      ]) {
        await copyFile(pdfs[lang], join(SCREENSHOTS, `${name}.pdf`));
        await run("pdftoppm", [
          "-png",
          "-r",
          "100",
          "-singlefile",
          pdfs[lang],
          join(SCREENSHOTS, name),
        ]);
      }

      // One A4 sheet each, with the fields filled in and the eight pictures.
      const texts = {};
      for (const lang of ["en", "de"]) {
        const { stdout: info } = await run("pdfinfo", [pdfs[lang]]);
        assert.match(
          info,
          /^Page size:\s+595(\.\d+)? x 842(\.\d+)? pts \(A4\)$/m,
        );
        assert.match(info, /^Pages:\s+1$/m, `the ${lang} print on one page`);
        texts[lang] = (await run("pdftotext", [pdfs[lang], "-"])).stdout;
      }
      const text = texts.en;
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
        "Pump hall 3",
        "M. Keller",
        "Watchdog tested with the line pulled.",
      ]) {
        assert.ok(text.includes(expected), `the PDF lacks "${expected}"`);
      }
      // The pictures print their time labels beside the table's: O2's and O4's pulse.
      assert.equal(text.match(/500 ms/g)?.length, 4);
      for (const expected of ["Ausschaltwischer", "M. Keller"]) {
        assert.ok(
          texts.de.includes(expected),
          `the German PDF lacks "${expected}"`,
        );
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
    } finally {
      await sim.stop();
      await rm(home, { recursive: true, force: true });
      await rm(out, { recursive: true, force: true });
    }
  },
);
