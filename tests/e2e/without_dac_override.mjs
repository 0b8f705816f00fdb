// Imported first by tests that need file permissions to bite: CI runs as root, whom a
// device node's mode does not stop. When run as root, the driver (and with it the app) is
// started without the capabilities that override file permissions, so root meets a node's
// mode and group as any user does. Must be imported before harness.mjs, which reads
// WEBKIT_WEBDRIVER when it loads.

import { spawnSync } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const driver = process.env.WEBKIT_WEBDRIVER || "/usr/bin/WebKitWebDriver";

/** Whether this run is root with permissions dropped (false: an ordinary user). */
export const asRootWithoutOverride =
  process.getuid?.() === 0 &&
  spawnSync("setpriv", ["--version"], { stdio: "ignore" }).status === 0;

if (asRootWithoutOverride) {
  const dir = mkdtempSync(join(tmpdir(), "orlan-driver-"));
  const wrapper = join(dir, "webdriver");
  writeFileSync(
    wrapper,
    `#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search -- '${driver}' "$@"\n`,
  );
  chmodSync(wrapper, 0o755);
  process.env.WEBKIT_WEBDRIVER = wrapper;
  process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
}
