// The processes of a running orlan-config and what they cost, read from /proc.

import { readFile, readdir, readlink } from "node:fs/promises";

const CLOCK_TICKS = 100; // USER_HZ on Linux

/** The app's process and all its descendants (the WebKit processes). */
export async function appProcesses(app) {
  const parents = new Map();
  const roots = [];
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(name), Number(fields[1]));
      // A rebuilt executable shows as "PATH (deleted)" in processes started before.
      const exe = (await readlink(`/proc/${name}/exe`).catch(() => "")).replace(/ \(deleted\)$/, "");
      if (exe === app) roots.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const found = new Set(roots);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (!found.has(pid) && found.has(ppid)) {
        found.add(pid);
        grew = true;
      }
    }
  }
  return [...found];
}

/** User plus system CPU seconds of `pids` so far. */
export async function cpuSeconds(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = await readFile(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended meanwhile
    }
  }
  return ticks / CLOCK_TICKS;
}

/**
 * Proportional set size of `pids` together, in KiB: `pss` in all, and `anon`, its anonymous
 * part (heaps, JavaScript, buffers). Library pages count in `pss` shared with every other
 * process mapping them, so `pss` moves when other programs start or end; `anon` does not.
 */
export async function pssKiB(pids) {
  const total = { pss: 0, anon: 0 };
  for (const pid of pids) {
    try {
      const rollup = await readFile(`/proc/${pid}/smaps_rollup`, "utf8");
      total.pss += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
      total.anon += Number(/^Pss_Anon:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // ended meanwhile
    }
  }
  return total;
}
