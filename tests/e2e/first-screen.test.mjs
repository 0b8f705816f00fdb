// The start page arrives drawn: its document holds the first screen's markup, in the language
// the interface showed last, and the script takes that markup over instead of building it anew.

import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { test } from "node:test";
import { mainWindow, makeHome, skipWithoutApp, withApp } from "./harness.mjs";
import { frameReady } from "./module-session.mjs";
import { byTestId, chooseLanguage, textOf } from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

/** What the app serves as its start page now, and how the page on screen came about. */
function startPage(session) {
  return session.execute(`
    const served = await (await fetch('/')).text();
    const text = (html) => new DOMParser().parseFromString(html, 'text/html');
    const doc = text(served);
    const inDoc = (id) => doc.querySelector('[data-testid="' + id + '"]')?.textContent.trim() ?? null;
    return {
      served: {
        lang: doc.documentElement.lang,
        title: doc.title,
        heading: inDoc('page-title'),
        status: inDoc('connection-panel'),
        connect: inDoc('connect'),
      },
      // The markers of markup rendered ahead of time stay where the script took it over;
      // a page built anew holds none.
      takenOver: document.body.innerHTML.includes('<!--[-->'),
      frames: document.querySelectorAll('aside').length,
      shown: document.documentElement.lang,
    };`);
}

test(
  "the start page arrives drawn in the language shown last, and the script takes it over",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    const home = await makeHome();
    try {
      await withApp({ home }, async ({ session, screenshot }) => {
        await frameReady(session);
        await waitFor(
          async () => (await mainWindow()).name === "Module · Orlan Config",
          5_000,
          {
            what: "the English window title",
          },
        );
        assert.deepEqual(await startPage(session), {
          served: {
            lang: "en",
            title: "Orlan Config",
            heading: "Module",
            status: "Disconnected",
            connect: "Connect",
          },
          takenOver: true,
          frames: 1,
          shown: "en",
        });
        await screenshot("first-screen-en");

        // The page works as the script's own: the language switches, and the start page is
        // served in it from now on.
        await chooseLanguage(session, "de", "Modul");
        assert.equal((await startPage(session)).served.lang, "de");
        // The web view commits local storage in batches about half a second apart, and its
        // storage process dies with the app: give the choice time to reach the disk.
        await new Promise((r) => setTimeout(r, 1_500));
      });

      await withApp({ home }, async ({ session, screenshot }) => {
        await frameReady(session);
        assert.deepEqual(await startPage(session), {
          served: {
            lang: "de",
            title: "Orlan Konfigurator",
            heading: "Modul",
            status: "Getrennt",
            connect: "Verbinden",
          },
          takenOver: true,
          frames: 1,
          shown: "de",
        });
        assert.equal(await textOf(session, "page-title"), "Modul");
        assert.equal((await mainWindow()).name, "Modul · Orlan Konfigurator");
        assert.equal(
          await (
            await session.find(byTestId("language-select"))
          ).property("value"),
          "de",
        );
        await screenshot("first-screen-de");

        await chooseLanguage(session, "en", "Module");
        assert.equal((await startPage(session)).served.lang, "en");
      });
    } finally {
      await rm(home, { recursive: true, force: true });
    }
  },
);
