// How long the Journal page takes to show a module with 10 000 entries once the core has
// answered: the page's own work (script, layout, up to the next frame), beside the query.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/journal_page/run.mjs [--runs 7] [--entries 10000]
//
// ORLAN_APP names the app (default build/release/src/app/orlan-config) and JOURNAL_FILL the
// filler (default build/release/bench/journal_page/journal_fill). The journal is filled once,
// in a fresh data folder; each run opens the page anew, picks the module and waits for the
// first animation frame after its entries are in the document.
import { execFileSync } from "node:child_process";
import { mkdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { makeHome, withApp } from "../../tests/e2e/harness.mjs";
import { waitFor } from "../../tests/e2e/webdriver.mjs";

const { values } = parseArgs({
  options: {
    runs: { type: "string", default: "7" },
    entries: { type: "string", default: "10000" },
  },
});
const runs = Number(values.runs);
const SERIAL = "00:00:01:23:45:67";
process.env.ORLAN_APP ??= "build/release/src/app/orlan-config";
const fill =
  process.env.JOURNAL_FILL ?? "build/release/bench/journal_page/journal_fill";

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const home = await makeHome();
try {
  const folder = join(home, "data", "net.orlan.config");
  await mkdir(folder, { recursive: true });
  execFileSync(fill, [join(folder, "journal.sqlite3"), values.entries, SERIAL]);

  const query = [];
  const page = [];
  await withApp({ home }, async ({ session }) => {
    for (let run = 0; run < runs; run += 1) {
      await session.execute("location.assign('/journal');");
      await waitFor(
        async () =>
          (await session.findAll('[data-testid="journal-module"]')).length ===
          1,
        10_000,
        { what: "the module in the journal's list" },
      );
      // The query alone, as the page sends it: its first page and one more entry.
      query.push(
        await session.executeAsync(`
          const done = arguments[arguments.length - 1];
          const start = performance.now();
          window.__ORLAN__.invoke('journal_entries', { serial: ${JSON.stringify(SERIAL)}, limit: 101 })
            .then(() => done(performance.now() - start));`),
      );
      // The click, the same query and what the page does with its answer, to the next frame;
      // the answer's arrival is the page's mark "journal:entries".
      page.push(
        await session.executeAsync(`
          const done = arguments[arguments.length - 1];
          performance.clearMarks('journal:entries');
          const shown = () =>
            document.querySelectorAll('[data-testid="journal-entry-list"] [data-testid="journal-entry"]').length > 0;
          const observer = new MutationObserver(() => {
            if (!shown()) return;
            observer.disconnect();
            const inDocument = performance.now();
            requestAnimationFrame(() => {
              const answered = performance.getEntriesByName('journal:entries').at(-1)?.startTime ?? NaN;
              done([inDocument - answered, performance.now() - answered]);
            });
          });
          observer.observe(document.body, { childList: true, subtree: true });
          document.querySelector('[data-testid="journal-module"]').click();`),
      );
    }
  });
  const q = median(query);
  const script = median(page.map(([s]) => s));
  const p = median(page.map(([, f]) => f));
  console.log(`entries: ${values.entries}, runs: ${runs}`);
  console.log(`the query alone               median ${q.toFixed(1)} ms`);
  console.log(
    `its answer in the document    median ${script.toFixed(1)} ms (the page's script)`,
  );
  console.log(
    `its answer to the next frame  median ${p.toFixed(1)} ms (one frame: 16.7 ms)`,
  );
} finally {
  await rm(home, { recursive: true, force: true });
}
