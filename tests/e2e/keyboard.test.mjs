// The keyboard everywhere: Ctrl+S opens the review of the page's write, Ctrl+P the protocol
// (and prints there), Alt+1 … go to the pages, "?" shows the sheet of shortcuts; the
// protocol has its entry in the sidebar.

import assert from "node:assert/strict";
import { test } from "node:test";
import {
  KEY as DIALOG_KEY,
  typeKeys as press1,
  waitForNoDialog,
  waitForReview,
} from "./app_dialogs.mjs";
import { skipWithoutApp } from "./harness.mjs";
import { byTestId, switchLanguage, withSimOnPage } from "./module-session.mjs";
import { KEY, clearByKeys, press, typeKeys } from "./keys.mjs";
import { waitForPath } from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

const ALT = "\uE00A";

/** The shortcut sheet's lines as shown, or null while it is closed. */
const sheetLines = (session) =>
  session.execute(`
    const sheet = document.querySelector('[data-testid="shortcut-sheet"]');
    if (!sheet?.open) return null;
    const keys = [...sheet.querySelectorAll('[data-testid="shortcut-keys"]')];
    const what = [...sheet.querySelectorAll('[data-testid="shortcut-what"]')];
    return keys.map((k, i) => k.textContent.replace(/\\s+/g, ' ').trim() + ' = ' + what[i].textContent.trim());`);

test(
  "Ctrl+S reviews the write, Alt+digits go to the pages, Ctrl+P opens the protocol and prints it, ? lists the keys",
  { skip: skipWithoutApp, timeout: 180_000 },
  () =>
    withSimOnPage(
      { entry: "channels", sim: { args: ["--tick-ms", "0"] } },
      async ({ session, screenshot }) => {
        // Nothing edited: Ctrl+S has nothing to review.
        await press(session, KEY.control, "s");
        await new Promise((r) => setTimeout(r, 300));
        await waitForNoDialog(session, 1_000);

        const t1 = await session.find(
          `${byTestId("channel-2")} ${byTestId("time-t1-value")}`,
        );
        await clearByKeys(t1);
        await typeKeys(t1, "700");
        await t1.sendKeys(KEY.tab);
        await press(session, KEY.control, "s");
        const review = await waitForReview(session);
        assert.deepEqual(
          review.channels.map((c) => c.rows),
          [["Output O2 · Pulse (t1): 500 ms → 700 ms"]],
        );
        await press1(session, DIALOG_KEY.escape);
        await waitForNoDialog(session);

        await press(session, ALT, "1");
        await waitForPath(session, "/");
        await press(session, ALT, "3");
        await waitForPath(session, "/watchdog");
        assert.ok(await session.find(byTestId("nav-protocol")));
        await press(session, ALT, "6");
        await waitForPath(session, "/protocol");
        await press(session, ALT, "7");
        await waitForPath(session, "/journal");
        await press(session, ALT, "2");
        await waitForPath(session, "/channels");

        await press(session, KEY.control, "p");
        await waitForPath(session, "/protocol");
        // On the protocol the same keys print it. The web view ignores printing while
        // automation drives it, so the page's print is watched instead.
        await session.execute(
          "window.print = () => { window.__printed = true; };",
        );
        await press(session, KEY.control, "p");
        await waitFor(
          () => session.execute("return window.__printed === true;"),
          5_000,
          {
            what: "the protocol to be printed",
          },
        );
        await (await session.find(byTestId("page-title"))).click();
        await press(session, "?");
        const english = await waitFor(() => sheetLines(session), 5_000, {
          what: "the shortcut sheet",
        });
        assert.deepEqual(english.slice(0, 2), [
          "Ctrl+S = Review and write the page's changes",
          "Ctrl+Z = Undo",
        ]);
        assert.ok(
          english.includes(
            "Alt+1 … Alt+7 = Go to the pages of the sidebar, from the top",
          ),
          english.join("\n"),
        );
        await screenshot("shortcuts-en");
        await press(session, KEY.escape);
        await waitFor(async () => (await sheetLines(session)) === null, 5_000, {
          what: "the sheet to close",
        });

        await switchLanguage(session, "de", "Protokoll");
        await press(session, "?");
        const german = await waitFor(() => sheetLines(session), 5_000, {
          what: "the German shortcut sheet",
        });
        assert.equal(german[2], "Strg+Umschalt+Z = Wiederholen");
        await screenshot("shortcuts-de");
        await (await session.find(byTestId("shortcut-sheet-close"))).click();
      },
    ),
);
