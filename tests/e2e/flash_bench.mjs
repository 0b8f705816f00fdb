// A flash bench: a HEX image of `count` records in a folder of its own, and the app connected to
// a simulated module whose bootloader answers at once.

import { skipWithoutApp, withSimApp, withTempDir } from "./harness.mjs";
import { hexFile, hexLines } from "./hex_image.mjs";
import { connectToSim } from "./ui_helpers.mjs";

export { skipWithoutApp };

/**
 * Runs `fn` with the app's handles, `file` (the image) and `lines` (its records), the module
 * connected; `simArgs` are the simulator's options beyond the bench's own.
 */
export function withFlashBench(count, simArgs, fn, prefix = "orlan-firmware-") {
  return withTempDir(prefix, async (dir) => {
    const lines = hexLines(count);
    const file = await hexFile(dir, "image.hex", lines);
    return withSimApp(
      {
        sim: {
          args: ["--tick-ms", "0", "--boot-window-ms", "1500", ...simArgs],
        },
      },
      async (app) => {
        await connectToSim(app.session, app.sim.link);
        return fn({ ...app, file, lines });
      },
    );
  });
}
