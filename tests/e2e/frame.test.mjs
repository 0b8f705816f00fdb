// The frame around the pages: navigation that follows the connection, the connection panel,
// page and window titles, the language and its persistence.

import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { test } from "node:test";
import {
  mainWindow,
  makeHome,
  skipWithoutApp,
  startPtyDevice,
  startStalledDevice,
  withApp,
  withDevice,
} from "./harness.mjs";
import {
  byTestId,
  connectTo,
  frameReady,
  panelStatus,
  pathname,
  textOf,
  waitForModel,
  waitForStatus,
} from "./module-session.mjs";
import { waitFor } from "./webdriver.mjs";

const NEEDS_CONNECTION = [
  "nav-channels",
  "nav-watchdog",
  "nav-firmware",
  "nav-protocol",
];
const ALWAYS = ["nav-module", "nav-configs", "nav-journal"];
const MISSING_PORT = "/nonexistent/ttyORLAN0";

/** How the navigation entries stand: usable ones are links, the others not even focusable. */
async function navEntries(session) {
  const entries = await session.execute(`
    return [...document.querySelectorAll('[data-testid^="nav-"]')].map((e) => [
      e.dataset.testid,
      {
        disabled: e.getAttribute('aria-disabled') === 'true',
        link: e.hasAttribute('href'),
        focusable: e.tabIndex >= 0,
      },
    ]);`);
  return new Map(entries);
}

async function assertNavigation(session, connected) {
  const entries = await navEntries(session);
  assert.deepEqual(
    [...entries.keys()],
    [
      "nav-module",
      "nav-channels",
      "nav-watchdog",
      "nav-configs",
      "nav-firmware",
      "nav-protocol",
      "nav-journal",
    ],
  );
  for (const id of ALWAYS) {
    assert.deepEqual(
      entries.get(id),
      { disabled: false, link: true, focusable: true },
      id,
    );
  }
  for (const id of NEEDS_CONNECTION) {
    const usable = { disabled: false, link: true, focusable: true };
    const unusable = { disabled: true, link: false, focusable: false };
    assert.deepEqual(entries.get(id), connected ? usable : unusable, id);
  }
}

/** Identity, version, serial number and name of a module, as it reports them. */
function sendModule(device) {
  for (const line of [
    "UAR8IO",
    "V2.14",
    "SBHFGDEBC@A@@@@IJ",
    "NBench module",
  ]) {
    device.send(line);
  }
}

test(
  "the entries that need a module are disabled while connecting and after a failed connect",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withDevice(startStalledDevice, (stalled) =>
      withApp(
        { args: ["--extra-port", stalled.path, "--extra-port", MISSING_PORT] },
        async ({ session, screenshot }) => {
          await frameReady(session);
          assert.equal(await panelStatus(session), "disconnected");
          await assertNavigation(session, false);
          await screenshot("frame-en-disconnected");

          // The device takes nothing yet, so the connection stays pending.
          await connectTo(session, stalled.path);
          await waitForStatus(session, "connecting");
          await assertNavigation(session, false);
          await (await session.find(byTestId("nav-channels"))).click();
          assert.equal(await pathname(session), "/");

          stalled.drain();
          await waitForStatus(session, "connected");
          await assertNavigation(session, true);
          await (await session.find(byTestId("disconnect"))).click();
          await waitForStatus(session, "disconnected");

          await connectTo(session, MISSING_PORT);
          await waitForStatus(session, "error");
          await assertNavigation(session, false);
          // The one box under the picker says why.
          assert.equal(
            await textOf(session, "diagnosis-title"),
            "/nonexistent/ttyORLAN0 is not there",
          );
        },
      ),
    );
  },
);

test(
  "pages fill the header; a reload picks up the connection; disconnecting returns to the module page",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withDevice(startPtyDevice, (device) =>
      withApp(
        { args: ["--extra-port", device.path] },
        async ({ session, screenshot }) => {
          const headerButtons = () =>
            session.findAll(`${byTestId("header-actions")} button`);
          await frameReady(session);
          await connectTo(session, device.path);
          await waitForStatus(session, "connected");
          await device.waitForBytes("Q\r");
          assert.deepEqual(await headerButtons(), []);
          sendModule(device);
          await waitForModel(session);
          // The module page puts its Protocol button into the header while a module is there.
          const [protocol] = await headerButtons();
          assert.equal(await protocol.text(), "Protocol");
          await screenshot("frame-en-connected");

          await (await session.find(byTestId("nav-configs"))).click();
          await waitFor(
            async () => (await pathname(session)) === "/configs",
            5_000,
          );
          // The module page's button went with it; the configurations page has its own.
          const labels = [];
          for (const b of await headerButtons()) labels.push(await b.text());
          assert.ok(!labels.includes("Protocol"), labels.join(", "));
          assert.equal(await textOf(session, "page-title"), "Configurations");
          assert.equal(await session.title(), "Configurations · Orlan Config");

          await session.command("POST", "/refresh", {});
          await frameReady(session);
          await waitForStatus(session, "connected");
          assert.equal(await textOf(session, "connection-port"), device.path);
          assert.equal(await pathname(session), "/configs");
          await assertNavigation(session, true);

          await (await session.find(byTestId("disconnect"))).click();
          await waitFor(async () => (await pathname(session)) === "/", 5_000, {
            what: "the module page after disconnecting",
          });
          await waitForStatus(session, "disconnected");
          await session.find(byTestId("port-select"));
          assert.deepEqual(await session.findAll(byTestId("error-notice")), []);
        },
      ),
    );
  },
);

test(
  "German switches every text and the titles at once, and is kept for the next start",
  { skip: skipWithoutApp, timeout: 150_000 },
  async () => {
    const home = await makeHome();
    try {
      await withDevice(startPtyDevice, async (device) => {
        await withApp(
          { home, args: ["--extra-port", device.path] },
          async ({ session, screenshot }) => {
            await frameReady(session);
            assert.equal(
              await (await session.find(byTestId("nav-module"))).text(),
              "Module",
            );
            assert.equal((await mainWindow()).name, "Module · Orlan Config");

            const language = await session.find(byTestId("language-select"));
            await (await language.find('option[value="de"]')).click();

            // No waiting: the first switch may load the German texts, which takes a moment.
            await waitFor(
              async () => (await textOf(session, "page-title")) === "Modul",
              2_000,
              { what: "the German header" },
            );
            const texts = await session.execute(`
            const text = (id) => document.querySelector('[data-testid="' + id + '"]').textContent.trim();
            return [text('nav-module'), text('nav-channels'), text('nav-configs'),
              text('product-title'), document.title, document.documentElement.lang];`);
            assert.deepEqual(texts, [
              "Modul",
              "Kanäle",
              "Konfigurationen",
              "Orlan Konfigurator",
              "Modul · Orlan Konfigurator",
              "de",
            ]);
            assert.equal(
              (await mainWindow()).name,
              "Modul · Orlan Konfigurator",
            );

            await connectTo(session, device.path);
            await waitForStatus(session, "connected");
            sendModule(device);
            await waitForModel(session);
            assert.equal(
              await (await session.find(byTestId("disconnect"))).text(),
              "Trennen",
            );
            await screenshot("frame-de-connected");

            await (await session.find(byTestId("disconnect"))).click();
            await waitForStatus(session, "disconnected");
            await screenshot("frame-de-disconnected");
          },
        );

        await withApp({ home }, async ({ session }) => {
          await frameReady(session);
          assert.equal(
            await (await session.find(byTestId("nav-module"))).text(),
            "Modul",
          );
          assert.equal(
            await (
              await session.find(byTestId("language-select"))
            ).property("value"),
            "de",
          );
          assert.equal(await session.title(), "Modul · Orlan Konfigurator");
        });
      });
    } finally {
      await rm(home, { recursive: true, force: true });
    }
  },
);
