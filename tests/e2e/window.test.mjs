// The main window on screen: the size it opens at on a small laptop screen, with every
// control in reach, and the size it was left at, kept for the next start.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { rm } from "node:fs/promises";
import { test } from "node:test";
import { xdotool } from "./gtk_dialogs.mjs";
import {
  mainWindow,
  makeHome,
  skipWithoutApp,
  stopGroup,
  withApp,
  withSimApp,
} from "./harness.mjs";
import { connectToSim, frameReady, switchLanguage } from "./module-session.mjs";
import { byTestId, openPage } from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

/** The window's inner size as the X display has it. */
async function windowSize(id) {
  const shell = await xdotool("getwindowgeometry", "--shell", id);
  const g = Object.fromEntries(
    shell
      .trim()
      .split("\n")
      .map((line) => line.split("=")),
  );
  return { width: Number(g.WIDTH), height: Number(g.HEIGHT) };
}

/**
 * Runs `fn` with a display of its own, `width` × `height`, as the one the app, xdotool and
 * the screenshots use; the usual display comes back afterwards.
 */
async function withScreen(width, height, fn) {
  const number = 90 + Math.floor(Math.random() * 400);
  const server = spawn(
    "Xvfb",
    [`:${number}`, "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"],
    { detached: true, stdio: "ignore" },
  );
  const before = process.env.DISPLAY;
  process.env.DISPLAY = `:${number}`;
  try {
    await waitFor(
      async () => (await xdotool("getdisplaygeometry").catch(() => "")) !== "",
      10_000,
      { what: `the ${width} × ${height} display`, interval: 100 },
    );
    return await fn();
  } finally {
    process.env.DISPLAY = before;
    await stopGroup(server);
  }
}

/**
 * The fields whose value does not fit them: an input whose text runs past its box, a select
 * whose chosen option is wider than the room beside its arrow. Empty when every value reads.
 */
const cutFields = (session) =>
  session.execute(`
    const measure = document.createElement('canvas').getContext('2d');
    const cut = [];
    for (const el of document.querySelectorAll('input, select')) {
      if (el.offsetParent === null || el.type === 'checkbox' || el.type === 'radio') continue;
      const style = getComputedStyle(el);
      measure.font = style.font;
      const text = el.tagName === 'SELECT' ? el.selectedOptions[0]?.text ?? '' : el.value;
      const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      if (measure.measureText(text).width > room + 1) cut.push(el.dataset.testid ?? text);
    }
    return cut;`);

/** Whether the page scrolls sideways. */
const scrollsSideways = (session) =>
  session.execute(
    "return document.documentElement.scrollWidth > document.documentElement.clientWidth;",
  );

/** Whether the element `id` lies wholly inside the page's viewport. */
const inView = (session, id) =>
  session.execute(`
    const r = document.querySelector('[data-testid="${id}"]').getBoundingClientRect();
    return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;`);

test(
  "on a 1366 × 768 screen the window opens within it, with Disconnect and the language in reach",
  { skip: skipWithoutApp },
  () =>
    withScreen(1366, 768, () =>
      withSimApp({}, async ({ session, screenshot, sim }) => {
        await frameReady(session);
        const { id } = await mainWindow();
        assert.deepEqual(await windowSize(id), { width: 1280, height: 768 });
        await connectToSim(session, sim);
        for (const control of ["disconnect", "language-select"]) {
          assert.equal(await inView(session, control), true, control);
        }
        await screenshot("window-1366x768-en");
        await switchLanguage(session, "de", "Modul");
        assert.equal(await inView(session, "disconnect"), true);
        await screenshot("window-1366x768-de");
      }),
    ),
);

test(
  "on a 1024 × 600 screen every page reflows: nothing scrolls sideways and every value reads",
  { skip: skipWithoutApp },
  () =>
    withScreen(1024, 600, () =>
      withSimApp({}, async ({ session, screenshot, sim }) => {
        await connectToSim(session, sim);
        for (const [entry, path] of [
          ["module", "/"],
          ["channels", "/channels"],
          ["watchdog", "/watchdog"],
          ["configs", "/configs"],
          ["firmware", "/firmware"],
        ]) {
          await openPage(session, entry, path);
          assert.equal(await scrollsSideways(session), false, path);
          assert.deepEqual(await cutFields(session), [], path);
        }
        await openPage(session, "channels", "/channels");
        await screenshot("window-1024x600-channels-en");
      }),
    ),
);

/** The laptop screens the window is seen on: its own 1280 × 800, and 1280 × 768 on 1366 × 768. */
const SCREENS = [
  { screen: [1600, 1000], window: "1280x800" },
  { screen: [1366, 768], window: "1280x768" },
];

/** Which of the elements `ids` do not lie wholly inside the viewport. */
const outOfView = (session, ids) =>
  session.execute(
    `return arguments[0].filter((id) => {
       const r = document.querySelector('[data-testid="' + id + '"]')?.getBoundingClientRect();
       return !r || r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth;
     });`,
    [ids],
  );

/** How often the timeline's trace of `signal` changes level in the window it shows. */
const edgesOf = (session, signal) =>
  session.execute(
    `return [...document.querySelectorAll('[data-testid="timeline-picture"] path[data-trace="${signal}"]')]
       .map((p) => p.getAttribute('d').match(/V/g) ?? []).flat().length;`,
  );

test(
  "with the timeline running, the module page keeps the identity, the monitor, the timeline's controls and the links in view",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    for (const { screen, window } of SCREENS) {
      await withScreen(...screen, () =>
        // The simulator's inputs walk on by themselves, as on a machine at work.
        withSimApp(
          { sim: { args: ["--tick-ms", "250"] } },
          async ({ session, screenshot, sim }) => {
            await connectToSim(session, sim);
            await (
              await waitFor(
                () => session.find(byTestId("timeline-window-10000")),
                5_000,
              )
            ).click();
            for (const lang of ["en", "de"]) {
              if (lang === "de") await switchLanguage(session, "de", "Modul");
              await waitFor(
                async () => (await edgesOf(session, "I0")) >= 6,
                20_000,
                { what: "input 0 to have come on three times in the window" },
              );
              await screenshot(`module-timeline-${window}-${lang}`);
              assert.deepEqual(
                await outOfView(session, [
                  "identity-card",
                  "io-monitor",
                  "timeline-pause",
                  "timeline-export",
                  "link-docs",
                  "link-support",
                ]),
                [],
                `${window} ${lang}`,
              );
              assert.equal(await scrollsSideways(session), false);
            }
          },
        ),
      );
    }
  },
);

test(
  "every channel's picture fits its card, labels included",
  { skip: skipWithoutApp, timeout: 180_000 },
  async () => {
    for (const { screen, window } of SCREENS) {
      await withScreen(...screen, () =>
        withSimApp({}, async ({ session, screenshot, sim }) => {
          await connectToSim(session, sim);
          await openPage(session, "channels", "/channels");
          await waitFor(
            () => session.find(byTestId("channel-7-timing")),
            5_000,
          );
          for (const lang of ["en", "de"]) {
            if (lang === "de") await switchLanguage(session, "de", "Kanäle");
            // Each drawing and every label in it inside its card.
            const sticking = await session.execute(`
              const out = [];
              for (let i = 0; i < 8; i++) {
                const card = document.querySelector('[data-testid="channel-' + i + '"]').getBoundingClientRect();
                const svg = document.querySelector('[data-testid="channel-' + i + '-timing"]');
                for (const e of [svg, ...svg.querySelectorAll('text, path')]) {
                  const r = e.getBoundingClientRect();
                  if (r.left < card.left || r.right > card.right || r.top < card.top || r.bottom > card.bottom)
                    out.push(i + ':' + (e.textContent.trim() || e.tagName));
                }
              }
              return out;`);
            assert.deepEqual(sticking, [], `${window} ${lang}`);
            assert.equal(await scrollsSideways(session), false);
            await screenshot(`channels-${window}-${lang}`);
            await session.execute(
              `document.querySelector('[data-testid="channel-7"]').scrollIntoView({ block: 'end' });`,
            );
            await screenshot(`channels-${window}-row2-${lang}`);
            await session.execute(
              `document.querySelector('[data-testid="channel-0"]').scrollIntoView({ block: 'end' });`,
            );
          }
        }),
      );
    }
  },
);

test(
  "the window opens at the size it was left at",
  { skip: skipWithoutApp },
  async () => {
    const home = await makeHome();
    try {
      await withApp({ home }, async ({ session }) => {
        await frameReady(session);
        const { id } = await mainWindow();
        assert.deepEqual(await windowSize(id), { width: 1280, height: 800 });
        await xdotool("windowsize", id, "1400", "900");
        await waitFor(
          async () => (await windowSize(id)).width === 1400,
          5_000,
          { what: "the window to take its new size" },
        );
      });
      await withApp({ home }, async ({ session }) => {
        await frameReady(session);
        const { id } = await mainWindow();
        assert.deepEqual(await windowSize(id), { width: 1400, height: 900 });
      });
    } finally {
      await rm(home, { recursive: true, force: true });
    }
  },
);
