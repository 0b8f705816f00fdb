// The application connects to a device on a pseudo-terminal, shows what the module reports
// and notices when the device goes away.
// Run: ORLAN_APP=build/debug/src/app/orlan-config xvfb-run -a node --test tests/e2e/

import assert from "node:assert/strict";
import { test } from "node:test";
import {
  skipWithoutApp,
  startPtyDevice,
  withApp,
  withDevice,
} from "./harness.mjs";
import { byTestId, choosePort, textOf } from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

test(
  "connect to a device, show its reports, notice when it goes away",
  { skip: skipWithoutApp, timeout: 90_000 },
  async () => {
    await withDevice(startPtyDevice, (device) =>
      withApp({ args: ["--extra-port", device.path] }, async ({ session }) => {
        // The extra port is listed after the enumerated ones.
        await choosePort(session, device.path);

        const panel = await session.find(byTestId("connection-panel"));
        assert.equal(await panel.text(), "Disconnected");
        await (await session.find(byTestId("connect"))).click();
        await waitFor(
          async () => (await panel.attribute("data-status")) === "connected",
          5_000,
          {
            what: "the panel to show the connection",
          },
        );
        // Connecting asks the module who it is.
        await device.waitForBytes("Q\r");

        for (const line of ["UAR8IO", "V2.14", "SBHFGDEBC@A@@@@IJ"])
          device.send(line);
        await waitFor(
          async () =>
            (await textOf(session, "module-serial")) === "00:00:01:23:45:67",
          5_000,
          {
            what: "the serial number",
          },
        );
        assert.equal(await textOf(session, "module-heading"), "R8IOA");
        assert.equal(await textOf(session, "module-firmware"), "v2.14");

        // A report that doesn't parse shows in the error notice.
        device.send("S@@");
        await waitFor(
          async () =>
            (await textOf(session, "error-notice")) ===
            "malformed S response: expected 8 bytes, got 1",
          5_000,
          { what: "the parse error in the notice" },
        );

        // The adapter is pulled: the link ends and the interface forgets the module.
        await device.close();
        await waitFor(
          async () => (await panel.attribute("data-status")) === "disconnected",
          5_000,
          { what: "the panel to show the link gone" },
        );
        await session.find(byTestId("port-select"));
      }),
    );
  },
);
