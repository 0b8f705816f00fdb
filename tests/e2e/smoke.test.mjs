// The application connects to a device on a pseudo-terminal, shows what the device sends
// and disconnects again. Run: ORLAN_APP=build/orlan-config xvfb-run -a node --test tests/e2e/

import assert from "node:assert/strict";
import { test } from "node:test";
import { skipWithoutApp, startPtyDevice, withApp } from "./harness.mjs";
import { waitFor } from "./webdriver.mjs";

const byTestId = (id) => `[data-testid="${id}"]`;

test(
  "connect to a device, receive a line, disconnect",
  { skip: skipWithoutApp, timeout: 90_000 },
  async () => {
    const device = await startPtyDevice();
    try {
      await withApp(
        { args: ["--extra-port", device.path] },
        async ({ session, screenshot }) => {
          const select = await waitFor(
            () => session.find(byTestId("port-select")),
            15_000,
            {
              what: "the port picker",
            },
          );

          // The extra port is listed after the enumerated ones.
          const option = await waitFor(
            async () => {
              for (const o of await select.findAll("option")) {
                if ((await o.property("value")) === device.path) return o;
              }
              return undefined;
            },
            5_000,
            { what: `${device.path} in the port list` },
          );
          await option.click();
          assert.equal(await select.property("value"), device.path);

          const status = await session.find(byTestId("status"));
          assert.equal(await status.text(), "Disconnected");

          await (await session.find(byTestId("connect"))).click();
          await waitFor(
            async () => (await status.text()) === `Connected to ${device.path}`,
            5_000,
            {
              what: "the status to say connected",
            },
          );
          // Connecting asks the module who it is.
          await device.waitForBytes("Q\r");
          assert.deepEqual(await session.findAll(byTestId("error")), []);

          device.send("Hello");
          const lines = await session.find(byTestId("lines"));
          await waitFor(
            async () => {
              for (const l of await lines.findAll(byTestId("line"))) {
                if ((await l.text()).includes("Hello")) return true;
              }
              return false;
            },
            5_000,
            { what: 'a received line "Hello"' },
          );
          await screenshot("smoke-connected");

          await (await session.find(byTestId("disconnect"))).click();
          await waitFor(
            async () => (await status.text()) === "Disconnected",
            5_000,
            {
              what: "the status to say disconnected",
            },
          );
          // The received lines stay for reading after the link is gone.
          assert.equal(
            (await lines.findAll(byTestId("line"))).length >= 1,
            true,
          );
        },
      );
    } finally {
      await device.close();
    }
  },
);
