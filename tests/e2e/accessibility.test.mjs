// Every page, and the review dialog, checked with axe-core in the real window: nothing that
// assistive technology or a person with low vision would trip over badly (no violation of
// impact "serious" or "critical").

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { test } from "node:test";
import { waitForNoDialog, waitForReview } from "./app_dialogs.mjs";
import { skipWithoutApp, withSimApp } from "./harness.mjs";
import {
  byTestId,
  connectTo,
  connectToSim,
  frameReady,
  openPage,
  switchLanguage,
  waitForStatus,
} from "./module-session.mjs";
import { KEY, press } from "./keys.mjs";
import { waitFor } from "./webdriver.mjs";

const AXE_SOURCE = new URL(
  "../../ui/node_modules/axe-core/axe.min.js",
  import.meta.url,
);

/** Impacts that fail the check; "minor" and "moderate" ones are only reported. */
const BLOCKING = new Set(["serious", "critical"]);

/**
 * Runs axe-core on the page as it is now and returns its violations, each with the elements
 * it found ("#id: what to fix"). The script goes in through WebDriver, which runs it in the
 * page whatever the page's own script policy says.
 * @param {import('./webdriver.mjs').Session} session
 */
async function axeViolations(session) {
  if (!(await session.execute("return typeof window.axe === 'object';"))) {
    const source = await readFile(AXE_SOURCE, "utf8");
    assert.equal(await session.execute(`${source}; return true;`), true);
  }
  const result = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     axe
       .run(document, { resultTypes: ['violations'] })
       .then(
         (r) => done({ violations: r.violations.map((v) => ({
           id: v.id,
           impact: v.impact,
           help: v.help,
           nodes: v.nodes.map((n) => n.target.join(' ') + ': ' + (n.failureSummary ?? '')),
         })) }),
         (e) => done({ error: String(e) }),
       );`,
  );
  assert.equal(result.error, undefined, `axe-core failed: ${result.error}`);
  return result.violations;
}

/**
 * Checks the page with axe-core and returns the serious and critical violations, each as one
 * text naming where it was found and the elements concerned; logs the lesser ones.
 * @param {import('./webdriver.mjs').Session} session
 * @param {string} where what is on screen
 */
async function blockingViolations(session, where) {
  const describe = (v) =>
    `${where}: ${v.impact} ${v.id} (${v.help}):\n    ${v.nodes.join("\n    ")}`;
  const found = [];
  for (const v of await axeViolations(session)) {
    if (BLOCKING.has(v.impact)) found.push(describe(v));
    else console.log(describe(v));
  }
  return found;
}

/** Waits until a page has drawn what `testid` marks and the frame's transitions are over. */
async function settled(session, testid) {
  await waitFor(() => session.find(byTestId(testid)), 10_000, {
    what: testid,
  });
  await new Promise((resolve) => setTimeout(resolve, 400));
}

test(
  "every page and the review pass axe-core without a serious violation",
  { skip: skipWithoutApp, timeout: 240_000 },
  async () => {
    const missing = "/nonexistent/ttyORLAN0";
    await withSimApp(
      { args: ["--extra-port", missing] },
      async ({ session, sim }) => {
        await session.setTimeouts({ script: 60_000 });
        await frameReady(session);
        await settled(session, "port-select");
        // Every place is checked before the test fails, so that one run names everything.
        const found = [];
        const check = async (where) =>
          found.push(...(await blockingViolations(session, where)));
        await check("module page, disconnected");
        // The check sees what it is there for: a button without a name is critical.
        await session.execute(
          `const b = document.createElement('button');
         b.dataset.probe = 'unnamed';
         document.querySelector('main')?.append(b) ?? document.body.append(b);`,
        );
        const probe = await blockingViolations(session, "probe");
        await session.execute(
          "document.querySelector('[data-probe]').remove();",
        );
        assert.ok(
          probe.some((v) => v.includes("critical button-name")),
          probe.join("\n"),
        );

        // A port that cannot be opened: the picker explains what stands in the way.
        await connectTo(session, missing);
        await waitForStatus(session, "error");
        await settled(session, "diagnosis-title");
        await check("module page, a port that failed");

        await connectToSim(session, sim);
        await settled(session, "module-serial");
        await check("module page, connected");

        for (const [entry, testid] of [
          ["channels", "channel-7"],
          ["watchdog", "watchdog-card"],
          ["configs", "page-title"],
          ["firmware", "page-title"],
          ["protocol", "page-title"],
          ["journal", "journal-module"],
        ]) {
          await openPage(session, entry, `/${entry}`);
          await settled(session, testid);
          await check(`${entry} page`);
        }

        // The review before a write, as a dialog over the channel page.
        await openPage(session, "channels", "/channels");
        await settled(session, "channel-2");
        await (await session.find(byTestId("channel-2-input-4"))).click();
        await (await session.find(byTestId("channels-write"))).click();
        await waitForReview(session);
        await new Promise((resolve) => setTimeout(resolve, 400));
        await check("review dialog");
        await press(session, KEY.escape);
        await waitForNoDialog(session);
        // The review left the edit in place: channel 2's card is marked as modified.
        await settled(session, "channel-2");
        assert.equal(
          await (
            await session.find(byTestId("channel-2"))
          ).attribute("data-modified"),
          "true",
        );
        await check("channels page, a channel modified");

        // The sheet of shortcuts, and the German texts on a page of many names.
        await press(session, "?");
        await settled(session, "shortcut-sheet-close");
        await check("shortcut sheet");
        await press(session, KEY.escape);
        await switchLanguage(session, "de", "Kanäle");
        await check("channels page, German");
        assert.deepEqual(found, [], found.join("\n"));
      },
    );
  },
);
