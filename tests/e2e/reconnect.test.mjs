// The connection after the adapter was pulled out: the app waits for it, connects again on
// its own when it is back and the module's values come back; a Disconnect by the user is
// not followed by a new connection. The port of the last connection is chosen at the next
// start.

import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { test } from "node:test";
import { makeHome, skipWithoutApp, withApp, withSimApp } from "./harness.mjs";
import {
  byTestId,
  connectToSim,
  frameReady,
  panelStatus,
  switchLanguage,
  textOf,
  unfocus,
  waitForModel,
  waitForStatus,
} from "./module-session.mjs";
import { startSim } from "./sim.mjs";
import { waitFor } from "./webdriver.mjs";

const present = async (session, id) =>
  (await session.findAll(byTestId(id))).length > 0;

/** What the module page shows of the module: heading, serial number, firmware, name. */
async function moduleShown(session) {
  return {
    heading: await textOf(session, "module-heading"),
    serial: await textOf(session, "module-serial"),
    firmware: await textOf(session, "module-firmware"),
    name: await (await session.find(byTestId("module-name"))).property("value"),
  };
}

const BENCH_MODULE = {
  heading: "R8IOA",
  serial: "00:00:01:23:45:67",
  firmware: "v2.14",
  name: "Bench module",
};

test(
  "pulled out and plugged in again, the module is connected again on its own; after a Disconnect it is not",
  { skip: skipWithoutApp, timeout: 150_000 },
  async () => {
    await withSimApp({}, async ({ session, screenshot, sim }) => {
      await connectToSim(session, sim);
      await waitFor(
        async () => (await moduleShown(session)).name === "Bench module",
        5_000,
        { what: "the module's name" },
      );
      assert.deepEqual(await moduleShown(session), BENCH_MODULE);

      // Pulled out: the notice and the sidebar say that the adapter is waited for.
      await sim.control("unplug");
      await waitFor(() => present(session, "connection-lost"), 5_000, {
        what: "the lost notice",
      });
      assert.equal(
        await textOf(session, "connection-lost-hint"),
        "Waiting for the adapter: as soon as it is plugged in again, the connection is made again on its own (for up to 10 minutes).",
      );
      assert.equal(await panelStatus(session), "disconnected");
      assert.equal(
        await textOf(session, "connection-waiting"),
        "Waiting to connect again",
      );
      assert.equal(await textOf(session, "connection-port"), sim.link);
      await unfocus(session);
      await screenshot("reconnect-waiting-en");
      await switchLanguage(session, "de", "Modul");
      assert.equal(
        await textOf(session, "connection-lost-hint"),
        "Warte auf den Adapter: Sobald er wieder eingesteckt ist, wird die Verbindung von selbst wiederhergestellt (bis zu 10 Minuten lang).",
      );
      await unfocus(session);
      await screenshot("reconnect-waiting-de");
      await switchLanguage(session, "en", "Module");

      // The attempts while it is out show nothing of their own.
      await new Promise((r) => setTimeout(r, 4_500));
      assert.equal(await panelStatus(session), "disconnected");
      assert.equal(await present(session, "connect-error"), false);
      assert.equal(await present(session, "error-notice"), false);

      // Plugged in again: connected on its own, and the module's values come back.
      const plugged = await sim.mark();
      await sim.control("replug");
      await waitForStatus(session, "connected", 10_000);
      await sim.waitForLog((l) => l === "rx Q", { after: plugged });
      await waitForModel(session);
      await waitFor(
        async () => (await moduleShown(session)).name === "Bench module",
        5_000,
        { what: "the module's name again" },
      );
      assert.deepEqual(await moduleShown(session), BENCH_MODULE);
      assert.equal(
        await textOf(session, "reconnected-title"),
        `Connected to ${sim.link} again`,
      );
      assert.equal(await present(session, "connection-lost"), false);
      assert.equal(await textOf(session, "connection-port"), sim.link);
      await unfocus(session);
      await screenshot("reconnected-en");

      // The user's own Disconnect: no waiting, no new connection, even when the adapter
      // is pulled out and plugged in again.
      await (await session.find(byTestId("disconnect"))).click();
      await waitForStatus(session, "disconnected");
      assert.equal(await present(session, "reconnected"), false);
      const after = await sim.mark();
      await sim.control("unplug");
      await sim.control("replug");
      await sim.waitForLog((l) => l.startsWith("replug "), { after });
      await new Promise((r) => setTimeout(r, 5_000));
      assert.equal(await panelStatus(session), "disconnected");
      assert.equal(await present(session, "connection-waiting"), false);
      assert.equal(await present(session, "connection-lost"), false);
      assert.deepEqual(
        (await sim.logLines()).slice(after).filter((l) => l === "open"),
        [],
      );
    });
  },
);

test(
  "the port of the last connection is chosen at the next start",
  { skip: skipWithoutApp, timeout: 150_000 },
  async () => {
    const sim = await startSim();
    const home = await makeHome();
    // Listed first, so it is what a start without a remembered port chooses.
    const args = [
      "--extra-port",
      "/nonexistent/ttyORLAN0",
      "--extra-port",
      sim.link,
    ];
    const selected = async (session) =>
      (await session.find(byTestId("port-select"))).property("value");
    try {
      await withApp({ home, args }, async ({ session }) => {
        await frameReady(session);
        await waitFor(
          async () => (await selected(session)) === "/nonexistent/ttyORLAN0",
          5_000,
          { what: "the first port chosen" },
        );
        await connectToSim(session, sim);
        // The web view writes its storage to disk a moment later.
        await new Promise((r) => setTimeout(r, 1_500));
      });
      await withApp({ home, args }, async ({ session }) => {
        await frameReady(session);
        await waitFor(
          async () => (await selected(session)) === sim.link,
          5_000,
          { what: "the port of the last connection chosen" },
        );
      });
    } finally {
      await rm(home, { recursive: true, force: true });
      await sim.stop();
    }
  },
);
