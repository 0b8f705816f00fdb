#!/usr/bin/env node
// Soak: does memory stay flat over a working day with a module sending reports?
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/soak/run.mjs [--minutes 30]
//
// orlan-config stays connected, on the module page, to orlan-sim stepping its inputs every
// 10 ms (an input and an output report each step). Every minute the proportional set size of
// the app and its WebKit processes is sampled; prints the start and end, and the growth per
// hour counted from the fifth minute on (start-up and first caches settle before that). Also
// prints the anonymous part of the PSS, which other programs sharing the libraries don't move:
// run nothing else with WebKit meanwhile, or read that figure.
//
// Environment: ORLAN_APP and ORLAN_SIM, default the release build.

import { realpath } from "node:fs/promises";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));
process.env.ORLAN_APP ??= join(root, "build/release/src/app/orlan-config");
process.env.ORLAN_SIM ??= join(root, "build/release/tools/sim/orlan-sim");

const { withSimApp } = await import("../../tests/e2e/harness.mjs");
const { connectToSim } = await import("../../tests/e2e/module-session.mjs");
const { appProcesses, pssKiB } = await import("../lib/processes.mjs");

const { values } = parseArgs({
  options: {
    minutes: { type: "string", default: "30" },
    "settle-minutes": { type: "string", default: "5" },
  },
});
const minutes = Number(values.minutes);
const settle = Math.min(Number(values["settle-minutes"]), minutes - 1);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;

await withSimApp({ sim: { args: ["--tick-ms", "10"] } }, async ({ session, sim }) => {
  await connectToSim(session, sim);
  const app = await realpath(process.env.ORLAN_APP);
  const samples = [];
  for (let minute = 0; minute <= minutes; minute++) {
    if (minute > 0) await sleep(60_000);
    // Processes are looked up each time: WebKit may start or end helpers.
    const sample = await pssKiB(await appProcesses(app));
    samples.push(sample);
    console.error(`minute ${minute}: PSS ${mib(sample.pss)}, anonymous ${mib(sample.anon)}`);
  }
  const hours = (minutes - settle) / 60;
  for (const [what, key] of [["PSS", "pss"], ["anonymous PSS", "anon"]]) {
    const first = samples[0][key];
    const settled = samples[settle][key];
    const last = samples[samples.length - 1][key];
    const growth = ((last - settled) / settled / hours) * 100;
    console.log(
      `${what}: start ${mib(first)}, minute ${settle} ${mib(settled)}, end (minute ${minutes}) ${mib(last)}; ` +
        `growth after minute ${settle}: ${growth.toFixed(2)} % per hour`,
    );
  }
});
