// The simulated module for end-to-end tests: orlan-sim on a pseudo-terminal,
// with its log of what the module received and its control FIFO.
//
// Environment: ORLAN_SIM, the orlan-sim executable (default: next to the
// app's build, build/debug/tools/sim/orlan-sim).

import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const SIM =
  process.env.ORLAN_SIM ||
  fileURLToPath(
    new URL("../../build/debug/tools/sim/orlan-sim", import.meta.url),
  );

/**
 * Starts the simulator. `args` are extra orlan-sim options; by default the
 * inputs tick is off so tests see only what they cause.
 * @param {{args?: string[]}} [options]
 */
export async function startSim({ args = ["--tick-ms", "0"] } = {}) {
  const dir = await mkdtemp(join(tmpdir(), "orlan-sim-"));
  const link = join(dir, "ttySIM");
  const log = join(dir, "log");
  const control = join(dir, "control");
  const records = join(dir, "records");
  const child = spawn(
    SIM,
    [
      "--link",
      link,
      "--log",
      log,
      "--control",
      control,
      "--record-file",
      records,
      ...args,
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  const lines = createInterface({ input: child.stdout });
  const [device] = await Promise.race([
    once(lines, "line"),
    once(child, "exit").then(([code]) => {
      throw new Error(`orlan-sim exited with ${code} before it was ready`);
    }),
  ]);

  /** Every line of the simulator's log so far. */
  const logLines = async () =>
    (await readFile(log, "utf8").catch(() => ""))
      .split("\n")
      .filter((l) => l !== "");

  return {
    /** The symbolic link to give the app (`--extra-port`). */
    link,
    /** The pseudo-terminal device itself. */
    device,
    logLines,
    /** What the module received on the line protocol, in order ("Q", "z2…", …). */
    async received() {
      return (await logLines())
        .filter((l) => l.startsWith("rx "))
        .map((l) => l.slice(3));
    },
    /** The number of log lines so far, to look only at what comes after. */
    async mark() {
      return (await logLines()).length;
    },
    /**
     * Waits until the log has a line (after `mark` lines) for which
     * `match(line)` holds; returns it.
     */
    async waitForLog(match, { timeoutMs = 5_000, after = 0 } = {}) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const hit = (await logLines()).slice(after).find(match);
        if (hit !== undefined) return hit;
        if (Date.now() > deadline) {
          throw new Error(
            `the simulator's log never showed the expected line:\n${(await logLines()).join("\n")}`,
          );
        }
        await new Promise((r) => setTimeout(r, 50));
      }
    },
    /** Sends a control command: "unplug", "replug", "say TEXT", "inputs N", "xoff", "xon", "store LINE", "ignore-reset on|off". */
    async control(command) {
      await writeFile(control, `${command}\n`);
    },
    /** The bootloader records received, in order. */
    async records() {
      return (await readFile(records, "utf8").catch(() => ""))
        .split("\n")
        .filter((l) => l !== "");
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = once(child, "exit");
        child.kill("SIGTERM");
        await exited;
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}
