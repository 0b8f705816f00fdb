#!/usr/bin/env node
// Live latency: how long a changed input takes from the wire to the screen.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/live_latency/run.mjs
//       [--reports N | --seconds S] [--rates 50,100] [--timeline]
//       [--floor [--hide-timeline]] [--runs N]
//
// For each rate, orlan-sim sends an input report N times (default 2,000; with --seconds, as
// many as that rate sends in S seconds) at that many reports per second to orlan-config,
// connected on the module page; each report has a new mask. The simulator stamps
// each report once its last byte is on the pseudo-terminal; the page stamps each change of the
// input squares (a DOM mutation) with the wall clock too (performance.timeOrigin + now(), which
// WebKit rounds to 1 ms). Prints p50, p99 and the maximum of the difference, and the CPU time
// the app and its WebKit processes used meanwhile as a share of one core.
//
// With --timeline, each rate runs twice in turn, the module page's timeline hidden and then
// shown (it is shown unless hidden), and prints the two CPU shares side by side with their
// ratio (shown / hidden): what drawing the timeline costs at that rate.
//
// Rate 0 sends no report: connected and idle, it takes only the CPU share, over --seconds
// (default 15) after 3 s to settle; the floor is not measured for it.
//
// With --floor, each rate's measurement is followed by the bare web view of floor.sh
// (live_floor) changing the same eight squares at the same rate on the same display, for as
// long as the app's measurement took, and the two CPU shares are printed with their ratio
// (app / floor); --hide-timeline measures the app with the module page's timeline hidden.
// Then live_floor shows a static copy of the app's own module page, taken from the app once
// connected (style inline, no script of the app's; the timeline as it was), whose timer steps
// the monitor's eight input squares the same way and its output squares to what the app showed
// with each input mask: what WebKit alone needs to show our page changing as the app's did,
// printed with the ratio app / static copy.
// With --runs N, every measurement is repeated N times in turn, each printed.
//
// Environment: ORLAN_APP and ORLAN_SIM, default the release build; LIVE_FLOOR, default
// live_floor of the release build.

import { spawn } from "node:child_process";
import { open, readFile, realpath, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));
process.env.ORLAN_APP ??= join(root, "build/release/src/app/orlan-config");
process.env.ORLAN_SIM ??= join(root, "build/release/tools/sim/orlan-sim");
const floorProgram = process.env.LIVE_FLOOR ?? join(root, "build/release/bench/live_latency/live_floor");

const { withSimApp, withTempDir } = await import("../../tests/e2e/harness.mjs");
const { appProcesses, cpuSeconds } = await import("../lib/processes.mjs");
const { staticCopy } = await import("../lib/static_copy.mjs");
const { connectToSim } = await import("../../tests/e2e/module-session.mjs");
const { waitFor } = await import("../../tests/e2e/webdriver.mjs");

const { values } = parseArgs({
  options: {
    reports: { type: "string", default: "2000" },
    seconds: { type: "string" },
    rates: { type: "string", default: "50,100" },
    warmup: { type: "string", default: "100" },
    timeline: { type: "boolean", default: false },
    floor: { type: "boolean", default: false },
    "hide-timeline": { type: "boolean", default: false },
    runs: { type: "string", default: "1" },
  },
});
const reportsAt = (rate) =>
  values.seconds === undefined ? Number(values.reports) : Math.round(rate * Number(values.seconds));
const warmup = Number(values.warmup);
const rates = values.rates.split(",").map(Number);
const runs = Number(values.runs);

// Records [wall ms, input mask] for every change of the input squares, counts the changes of
// the output squares, and keeps which outputs showed with each input mask (the module's
// channels decide them), for the static copy to show the same.
const OBSERVE = `
  const maskOf = (row) => {
    let v = 0;
    row.querySelectorAll('[data-on]').forEach((e, i) => { if (e.dataset.on === 'true') v |= 1 << i; });
    return v;
  };
  const inputs = document.querySelector('[data-testid="monitor-inputs"]');
  const outputs = document.querySelector('[data-testid="monitor-outputs"]');
  window.__changes = [];
  window.__outputChanges = 0;
  window.__outputsFor = new Array(256).fill(-1);
  let last = maskOf(inputs);
  let lastOut = maskOf(outputs);
  new MutationObserver(() => {
    const t = performance.timeOrigin + performance.now();
    const v = maskOf(inputs);
    const out = maskOf(outputs);
    if (v !== last) { last = v; window.__changes.push([t, v]); }
    if (out !== lastOut) { lastOut = out; window.__outputChanges++; }
    window.__outputsFor[v] = out;
  }).observe(inputs.closest('[data-testid="io-monitor"]'), { attributes: true, subtree: true, attributeFilter: ['data-on'] });
`;

/** Reads the simulator's stamps of input reports: [wall ms, mask]. */
async function inputStamps(file) {
  const stamps = [];
  for (const line of (await readFile(file, "utf8")).split("\n")) {
    const m = /^(\d+) I(.)(.)$/.exec(line);
    if (!m) continue;
    // High nibble first, as the wire's hex digits go.
    const mask = ((m[2].charCodeAt(0) - 0x40) << 4) | (m[3].charCodeAt(0) - 0x40);
    stamps.push([Number(BigInt(m[1]) / 1000n) / 1000, mask]);
  }
  return stamps;
}

/**
 * Sets the simulator's inputs `rate` times a second through its control FIFO, stepping
 * through 1..255 so that every report differs from the one before and a mask comes back only
 * every 255 reports. Returns the action that stops it.
 */
async function driveInputs(fifo, rate) {
  const handle = await open(fifo, "w");
  let mask = 0;
  const timer = setInterval(() => {
    mask = (mask % 255) + 1;
    handle.write(`inputs ${mask}\n`).catch(() => {});
  }, 1000 / rate);
  return async () => {
    clearInterval(timer);
    await handle.close();
  };
}

const CLOCK_TOLERANCE_MS = 20;

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

/** Hides or shows the module page's timeline, as the user does with its buttons. */
async function setTimelineShown(session, shown) {
  const present = async () => (await session.findAll('[data-testid="io-timeline"]')).length > 0;
  if ((await present()) === shown) return;
  await (await session.find(`[data-testid="${shown ? "timeline-show" : "timeline-hide"}"]`)).click();
  await waitFor(async () => (await present()) === shown, 5_000, { what: `the timeline ${shown ? "shown" : "hidden"}` });
}

const IDLE_SECONDS = 15;

/**
 * Rate 0: connected and nothing reported, the CPU share over --seconds (default 15) after 3 s
 * to settle; no latency to take.
 */
async function measureIdle() {
  const seconds = values.seconds === undefined ? IDLE_SECONDS : Number(values.seconds);
  await new Promise((done) => setTimeout(done, 3_000));
  const pids = await appProcesses(await realpath(process.env.ORLAN_APP));
  const start = { cpu: await cpuSeconds(pids), wall: performance.now() };
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const end = { cpu: await cpuSeconds(pids), wall: performance.now() };
  return {
    rate: 0,
    shown: 0,
    unmatched: 0,
    cpuShare: (end.cpu - start.cpu) / ((end.wall - start.wall) / 1000),
    seconds: (end.wall - start.wall) / 1000,
    processes: pids.length,
  };
}

/**
 * `page` with a timer that steps its eight input squares through the masks 1..255 at `rate`
 * a second with the classes and marks the app gives them, and the output squares to what the
 * app showed with each of those masks (`outputsFor`, -1 where it showed none).
 */
function withTimer(page, rate, outputsFor) {
  const script = `<script>
    const rows = ['monitor-inputs', 'monitor-outputs'].map((id) =>
      document.querySelectorAll('[data-testid="' + id + '"] [data-on]'));
    const on = ["border-teal-600", "bg-teal-500"], off = ["border-slate-200", "bg-slate-100"];
    const outputsFor = ${JSON.stringify(outputsFor)};
    const show = (squares, mask) => squares.forEach((s, i) => {
      const lit = (mask & (1 << i)) !== 0;
      if (s.dataset.on === String(lit)) return;
      s.classList.remove(...(lit ? off : on));
      s.classList.add(...(lit ? on : off));
      s.dataset.on = String(lit);
    });
    let mask = 0;
    setInterval(() => {
      mask = (mask % 255) + 1;
      show(rows[0], mask);
      if (outputsFor[mask] >= 0) show(rows[1], outputsFor[mask]);
    }, 1000 / ${rate});
  </script>`;
  return page.replace("</body>", () => `${script}</body>`);
}

/** `timeline`: show or hide the timeline first; undefined leaves it as the app starts. */
async function measure(rate, timeline) {
  const reports = reportsAt(rate);
  return withTempDir("orlan-latency-", async (dir) => {
    const stampFile = join(dir, "stamps");
    return withSimApp(
      { sim: { args: ["--tick-ms", "0", "--stamp-file", stampFile] } },
      async ({ session, sim }) => {
        await connectToSim(session, sim);
        if (timeline !== undefined) await setTimelineShown(session, timeline);
        if (rate === 0) return measureIdle();
        const page = values.floor ? await staticCopy(session) : undefined;
        await session.execute(OBSERVE);
        const stopDriving = await driveInputs(join(dirname(sim.link), "control"), rate);
        await waitFor(async () => (await session.execute("return window.__changes.length")) >= warmup, 60_000, {
          what: "the warm-up reports",
        });
        const pids = await appProcesses(await realpath(process.env.ORLAN_APP));
        const start = { cpu: await cpuSeconds(pids), wall: performance.now(), count: await session.execute("return window.__changes.length") };
        // Asking the page costs the app a script run each time, which the floor never has: the
        // page is left alone for as long as the reports take to come.
        await new Promise((done) => setTimeout(done, (reports / rate) * 1000));
        await waitFor(
          async () => (await session.execute("return window.__changes.length")) >= start.count + reports,
          (reports / rate) * 1000 * 3 + 30_000,
          { what: `${reports} input changes on screen`, interval: 500 },
        );
        const end = { cpu: await cpuSeconds(pids), wall: performance.now() };
        await stopDriving();
        const changes = (await session.execute("return window.__changes")).slice(start.count, start.count + reports);
        const outputChanges = await session.execute("return window.__outputChanges");
        const outputsFor = await session.execute("return window.__outputsFor");
        const stamps = await inputStamps(stampFile);
        const latencies = [];
        let unmatched = 0;
        let s = 0;
        for (const [t, mask] of changes) {
          // The newest report of this mask sent before the change showed; masks repeat only
          // every 255 reports, seconds apart. The page's clock counts whole milliseconds and
          // follows the wall clock only to a millisecond or two, so a change may carry a stamp
          // slightly before its report's: the search allows for that, and the smallest
          // difference is printed as a check of the two clocks.
          while (s + 1 < stamps.length && stamps[s + 1][0] <= t + CLOCK_TOLERANCE_MS) s++;
          let k = s;
          while (k >= 0 && stamps[k][1] !== mask) k--;
          if (k < 0) unmatched++;
          else latencies.push(t - stamps[k][0]);
        }
        latencies.sort((a, b) => a - b);
        return {
          rate,
          shown: changes.length,
          unmatched,
          p50: percentile(latencies, 50),
          p99: percentile(latencies, 99),
          max: latencies[latencies.length - 1],
          min: latencies[0],
          cpuShare: (end.cpu - start.cpu) / ((end.wall - start.wall) / 1000),
          seconds: (end.wall - start.wall) / 1000,
          processes: pids.length,
          outputChanges,
          page: page === undefined ? undefined : withTimer(page, rate, outputsFor),
        };
      },
    );
  });
}

/**
 * The CPU share of live_floor and its WebKit processes at `rate` changes a second over
 * `seconds`, after 3 s to settle, as floor.sh measures it; showing `page` (a document's text)
 * if given, its own row of squares otherwise.
 */
async function measureFloor(rate, seconds, page) {
  return withTempDir("orlan-floor-", async (dir) => {
    const args = [String(rate)];
    if (page !== undefined) {
      await writeFile(join(dir, "page.html"), page);
      args.push(join(dir, "page.html"));
    }
    const floor = spawn(floorProgram, args, {
      env: { ...process.env, HOME: dir, XDG_CACHE_HOME: join(dir, "cache"), XDG_DATA_HOME: join(dir, "data") },
      stdio: "ignore",
    });
    try {
      await new Promise((done) => setTimeout(done, 3_000));
      const pids = await appProcesses(await realpath(floorProgram));
      const start = { cpu: await cpuSeconds(pids), wall: performance.now() };
      await new Promise((done) => setTimeout(done, seconds * 1000));
      const end = { cpu: await cpuSeconds(pids), wall: performance.now() };
      return { cpuShare: (end.cpu - start.cpu) / ((end.wall - start.wall) / 1000), processes: pids.length };
    } finally {
      const exited = new Promise((done) => floor.once("exit", done));
      floor.kill();
      await exited;
    }
  });
}

const percent = (share) => `${(share * 100).toFixed(1)} %`;

const summary = (r) =>
  r.rate === 0
    ? `connected, nothing reported; CPU ${percent(r.cpuShare)} of one core`
    : `${r.shown} changes shown (${r.unmatched} unmatched); latency p50 ${r.p50.toFixed(1)} ms, ` +
  `p99 ${r.p99.toFixed(1)} ms; CPU ${percent(r.cpuShare)} of one core`;

for (let run = 1; run <= runs; run++) {
  const label = runs > 1 ? `run ${run}/${runs}, ` : "";
  for (const rate of values.timeline ? rates : []) {
    const hidden = await measure(rate, false);
    const shown = await measure(rate, true);
    console.log(`${label}${rate} reports/s, timeline hidden: ${summary(hidden)}`);
    console.log(`${label}${rate} reports/s, timeline shown:  ${summary(shown)}`);
    console.log(
      `${label}${rate} reports/s: CPU with the timeline / without ${(shown.cpuShare / hidden.cpuShare).toFixed(2)} ` +
        `(${hidden.processes} and ${shown.processes} processes)`,
    );
  }

  for (const rate of values.timeline ? [] : rates) {
    const r = await measure(rate, values["hide-timeline"] ? false : undefined);
    if (r.rate === 0) {
      console.log(`${label}0 reports/s: ${summary(r)} (${r.processes} processes)`);
      continue;
    }
    console.log(
      `${label}${r.rate} reports/s: ${r.shown} changes shown (${r.unmatched} unmatched; ` +
        `${r.outputChanges} changes of the outputs since the start); latency p50 ${r.p50.toFixed(1)} ms, ` +
        `p99 ${r.p99.toFixed(1)} ms, max ${r.max.toFixed(1)} ms (min ${r.min.toFixed(1)} ms); CPU ${percent(r.cpuShare)} of one core ` +
        `(${r.processes} processes)`,
    );
    if (!values.floor) continue;
    const floor = await measureFloor(rate, r.seconds);
    console.log(
      `${label}${r.rate} reports/s: bare web view CPU ${percent(floor.cpuShare)} of one core ` +
        `(${floor.processes} processes); app / floor ${(r.cpuShare / floor.cpuShare).toFixed(2)}`,
    );
    const copy = await measureFloor(rate, r.seconds, r.page);
    console.log(
      `${label}${r.rate} reports/s: static copy of the module page CPU ${percent(copy.cpuShare)} of one core ` +
        `(${copy.processes} processes); app / static copy ${(r.cpuShare / copy.cpuShare).toFixed(2)}, ` +
        `static copy / floor ${(copy.cpuShare / floor.cpuShare).toFixed(2)}`,
    );
  }
}
