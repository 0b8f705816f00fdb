// The module page's timeline of the inputs and outputs: it follows the module's reports,
// points out the time of a change, stands still while paused, and exports what it holds as
// CSV through the save dialog (against the simulated module).

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { cancelFileDialog, saveFileWith } from "./gtk_dialogs.mjs";
import { skipWithoutApp, withSimApp, withTempDir } from "./harness.mjs";
import {
  byTestId,
  connectToSim,
  switchLanguage,
  textOf,
  unfocus,
} from "./module-session.mjs";
import { waitFor } from "./webdriver.mjs";

const SIGNALS = [
  ...Array.from({ length: 8 }, (_, i) => `I${i}`),
  ...Array.from({ length: 8 }, (_, i) => `O${i}`),
];

/**
 * What the timeline draws: each trace's path and level at the right edge, and the view's end.
 * A trace is drawn in strips that move left together; their paths are joined here, with x in
 * pixels from the picture's left edge, as the strips stand on screen.
 */
const picture = (session) =>
  session.execute(`
    const svg = document.querySelector('[data-testid="timeline-picture"]');
    const left = svg.getBoundingClientRect().left;
    const traces = {};
    for (const p of document.querySelectorAll('span[data-testid^="trace-"]'))
      traces[p.dataset.testid.slice(6)] = { d: '', level: p.dataset.level };
    for (const p of svg.querySelectorAll('path[data-trace]')) {
      const dx = p.ownerSVGElement.getBoundingClientRect().left - left;
      const d = p.getAttribute('d').replace(/([MH])([\\d.-]+)/g, (_, c, x) => c + (Number(x) + dx));
      traces[p.dataset.trace].d += d;
    }
    return { end: svg.dataset.end, traces };`);

/** The traces' levels at the right edge as masks: [inputs, outputs]. */
function levelMasks(shown) {
  const mask = (prefix) =>
    Array.from(
      { length: 8 },
      (_, bit) => shown.traces[`${prefix}${bit}`]?.level === "1",
    ).reduce((m, on, bit) => (on ? m | (1 << bit) : m), 0);
  return [mask("I"), mask("O")];
}

/** Which squares of a monitor row are lit, as a bit mask. */
const litMask = (session, row) =>
  session.execute(
    `return [...document.querySelectorAll('[data-testid="${row}"] [data-on]')]
       .reduce((m, s, bit) => (s.dataset.on === 'true' ? m | (1 << bit) : m), 0);`,
  );

/**
 * Sets the simulated inputs and waits until the timeline's traces end at them and at the
 * outputs the monitor's squares show; returns those outputs.
 */
async function setInputs(session, sim, inputs) {
  await sim.control(`inputs ${inputs}`);
  return waitFor(
    async () => {
      const [i, o] = levelMasks(await picture(session));
      if (i !== inputs || (await litMask(session, "monitor-inputs")) !== inputs)
        return undefined;
      return o === (await litMask(session, "monitor-outputs"))
        ? { outputs: o }
        : undefined;
    },
    5_000,
    { what: `the traces to end at inputs ${inputs} and the outputs shown` },
  ).then((r) => r.outputs);
}

/** Rests the pointer `dx` pixels right of the picture's centre. */
async function pointAt(session, element, dx) {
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
            x: Math.round(dx),
            y: 0,
          },
        ],
      },
    ],
  });
}

/** The x of the last edge of a trace's path (its last V command). */
function lastEdgeX(d) {
  const edges = [...d.matchAll(/H([\d.]+)V/g)];
  assert.ok(edges.length > 0, `an edge in ${d}`);
  return Number(edges.at(-1)[1]);
}

test(
  "the timeline follows the reports, points out a change, pauses, resumes and exports CSV",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    await withTempDir("orlan-timeline-", async (dir) => {
      await withSimApp({}, async ({ session, screenshot, sim }) => {
        await connectToSim(session, sim);
        await waitFor(
          async () =>
            (await session.findAll(byTestId("io-timeline"))).length === 1,
          5_000,
          {
            what: "the timeline",
          },
        );
        // Before the first change the traces hold the module's first report.
        assert.equal(await setInputs(session, sim, 0), 0b0100_0000);
        assert.deepEqual(
          Object.keys((await picture(session)).traces).sort(),
          [...SIGNALS].sort(),
        );

        // Channel 0 follows input 0; channel 6 is driven by its negated input 6.
        assert.equal(await setInputs(session, sim, 5), 0b0100_0001);
        const lit = await picture(session);
        assert.match(lit.traces.I0.d, /V/, "input I0 rose");
        assert.match(lit.traces.I2.d, /V/, "input I2 rose");
        assert.doesNotMatch(lit.traces.I1.d, /V/, "input I1 stayed low");
        await setInputs(session, sim, 0);
        await setInputs(session, sim, 137);
        assert.equal(await litMask(session, "monitor-inputs"), 137);

        // The 10 s window draws the same changes wider apart than the 30 s one.
        const wide = lastEdgeX((await picture(session)).traces.I7.d);
        await (await session.find(byTestId("timeline-window-10000"))).click();
        await waitFor(
          async () => lastEdgeX((await picture(session)).traces.I7.d) < wide,
          3_000,
          {
            what: "the 10 s window",
          },
        );

        // Pointing at the last rise of input 7 reads its time.
        const svg = await session.find(byTestId("timeline-picture"));
        const width = await session.execute(
          "return arguments[0].getBoundingClientRect().width;",
          [svg],
        );
        const edge = lastEdgeX((await picture(session)).traces.I7.d);
        await (await session.find(byTestId("timeline-pause"))).click();
        await pointAt(session, svg, edge - width / 2 + 1);
        const readout = await waitFor(
          async () => {
            const text = await textOf(session, "timeline-readout");
            return text.startsWith("Change at") ? text : undefined;
          },
          3_000,
          { what: "the readout of the change" },
        );
        assert.match(
          readout,
          /^Change at \d\d:\d\d:\d\d\.\d{3} · I0–I7 10010001 · O0–O7 [01]{8}$/,
        );
        await screenshot("timeline-en");

        // Paused, the picture stands still while the module reports on; the monitor follows.
        const still = await picture(session);
        await sim.control("inputs 2");
        await waitFor(
          async () => (await litMask(session, "monitor-inputs")) === 2,
          5_000,
          {
            what: "input I1 lit",
          },
        );
        await new Promise((r) => setTimeout(r, 700));
        assert.deepEqual(await picture(session), still);
        assert.equal(await textOf(session, "timeline-pause"), "Resume");

        // Resumed, it jumps to now, with the change it missed.
        await (await session.find(byTestId("timeline-pause"))).click();
        await waitFor(
          async () => {
            const now = await picture(session);
            return (
              Number(now.end) > Number(still.end) && levelMasks(now)[0] === 2
            );
          },
          3_000,
          { what: "the timeline to resume" },
        );
        assert.equal(await textOf(session, "timeline-pause"), "Pause");

        // Export: the save dialog, then the file holds every change in order.
        const file = join(dir, "timeline.csv");
        await saveFileWith(
          session,
          "timeline-export",
          file,
          "timeline-exported",
        );
        assert.equal(
          await textOf(session, "timeline-exported"),
          `Saved to ${file}`,
        );
        const lines = (await readFile(file, "utf8")).split("\r\n");
        assert.equal(
          lines[0],
          "time_utc_iso8601,I0,I1,I2,I3,I4,I5,I6,I7,O0,O1,O2,O3,O4,O5,O6,O7",
        );
        assert.equal(lines.at(-1), "", "the last line ends too");
        const rows = lines.slice(1, -1).map((line) => line.split(","));
        for (const row of rows) {
          assert.match(row[0], /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
          assert.equal(row.length, 17);
        }
        const times = rows.map((row) => Date.parse(row[0]));
        assert.deepEqual(
          times,
          [...times].sort((a, b) => a - b),
          "oldest first",
        );
        const mask = (cells) =>
          cells.reduce((m, c, bit) => (c === "1" ? m | (1 << bit) : m), 0);
        const inputs = rows
          .filter((r) => r[1] !== "")
          .map((r) => mask(r.slice(1, 9)));
        const distinct = inputs.filter(
          (m, i) => i === 0 || m !== inputs[i - 1],
        );
        assert.deepEqual(distinct.slice(-5), [0, 5, 0, 137, 2]);
        assert.equal(
          mask(rows.at(-1).slice(9, 17)),
          await litMask(session, "monitor-outputs"),
        );

        await unfocus(session);
        await switchLanguage(session, "de", "Modul");
        assert.equal(await textOf(session, "timeline-pause"), "Anhalten");
        await (await session.find(byTestId("timeline-window-300000"))).click();
        await screenshot("timeline-de");
        // The save dialog speaks the interface's language.
        await (await session.find(byTestId("timeline-export"))).click();
        await cancelFileDialog("Datei speichern");
        assert.deepEqual(await session.findAll(byTestId("error-notice")), []);
      });
    });
  },
);

test(
  "hidden, the timeline goes on recording and shows it when shown again",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withSimApp({}, async ({ session, sim }) => {
      await connectToSim(session, sim);
      await setInputs(session, sim, 0);
      await (await session.find(byTestId("timeline-hide"))).click();
      assert.deepEqual(await session.findAll(byTestId("io-timeline")), []);
      await sim.control("inputs 8");
      await waitFor(
        async () => (await litMask(session, "monitor-inputs")) === 8,
        5_000,
      );
      await (await session.find(byTestId("timeline-show"))).click();
      const shown = await waitFor(
        async () => {
          const p = await picture(session);
          return levelMasks(p)[0] === 8 ? p : undefined;
        },
        3_000,
        { what: "the change made while hidden" },
      );
      assert.match(shown.traces.I3.d, /V/);
    });
  },
);
