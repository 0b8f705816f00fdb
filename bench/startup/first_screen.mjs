// Writes orlan-config's first screen as one static page, for the start-up floor to show:
//
//   node bench/startup/first_screen.mjs OUT.html      (under a display, ORLAN_APP set)
//
// The app starts from a fresh profile through WebKitWebDriver, as the end-to-end tests start
// it; once its title shows the page, the document is taken as it stands. Its style sheet goes
// inline, every script goes, and one script sets the title "Floor ready" at the first animation
// frame, as the bare floor does. Timing that page tells what WebKit needs to show our first
// screen with no script at all: the least any implementation of it could cost.
import { writeFile } from "node:fs/promises";
import { staticCopy } from "../lib/static_copy.mjs";
import { withApp } from "../../tests/e2e/harness.mjs";
import { waitFor } from "../../tests/e2e/webdriver.mjs";

const out = process.argv[2];
if (!out) {
  console.error("usage: node bench/startup/first_screen.mjs OUT.html");
  process.exit(2);
}

const READY_MS = 30_000;
// Long enough for the port list, which the page asks for once it shows, to be on screen.
const SETTLE_MS = 1_000;

await withApp({}, async ({ session }) => {
  await waitFor(() => session.execute("return document.title.includes(' · ');"), READY_MS, {
    what: "the app's title to show the page",
  });
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const page = await staticCopy(
    session,
    "<script>requestAnimationFrame(() => { document.title = 'Floor ready'; });</script>",
  );
  await writeFile(out, page);
  console.error(`first screen: ${page.length} characters written to ${out}`);
});
