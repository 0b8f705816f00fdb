// Answers the application's native GTK dialogs as a user would, with xdotool on the X display:
// the file choosers of import, export and flashing, and the print dialogue.
//
// The dialogs only take keys once they have settled after mapping, hence the pauses.

import { spawn } from "node:child_process";
import { mkdir } from "node:fs/promises";
import { dirname } from "node:path";
import { byTestId } from "./ui_helpers.mjs";
import { waitFor } from "./webdriver.mjs";

/** Runs xdotool and resolves with its standard output. */
export function xdotool(...args) {
  return new Promise((resolve, reject) => {
    const child = spawn("xdotool", args, { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("error", reject);
    child.on("exit", (code) =>
      code === 0
        ? resolve(out)
        : reject(
            new Error(`xdotool ${args.join(" ")} failed (${code}) ${err}`),
          ),
    );
  });
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** The X ids of the visible windows whose title is exactly `title`. */
export async function windowsTitled(title) {
  const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const out = await xdotool(
    "search",
    "--onlyvisible",
    "--name",
    `^${escaped}$`,
  ).catch(() => "");
  return out.split("\n").filter((id) => id !== "");
}

/**
 * Waits for a dialog window titled `title` and gives it the keyboard.
 * @returns {Promise<string>} its X id
 */
export async function focusDialog(title, timeoutMs = 10_000) {
  const [id] = await waitFor(
    async () => {
      const ids = await windowsTitled(title);
      return ids.length > 0 ? ids : undefined;
    },
    timeoutMs,
    { what: `the "${title}" dialog`, interval: 100 },
  );
  // The dialog takes keys only once it is mapped and has settled.
  await pause(800);
  await xdotool("windowactivate", "--sync", id).catch(() => {});
  await xdotool("windowfocus", "--sync", id);
  return id;
}

/** Waits until no window titled `title` is shown any more. */
export function dialogGone(title, timeoutMs = 10_000) {
  return waitFor(
    async () => (await windowsTitled(title)).length === 0,
    timeoutMs,
    { what: `the "${title}" dialog to close`, interval: 100 },
  );
}

/**
 * Chooses `path` in a GTK file chooser ("Open File" or "Save File"): types the full path
 * into its location field and confirms.
 */
export async function chooseFile(title, path) {
  await focusDialog(title);
  await xdotool("key", "--clearmodifiers", "ctrl+l");
  await pause(200);
  // The save dialog presets a file name: select it so the typed path replaces it.
  await xdotool("key", "--clearmodifiers", "ctrl+a");
  await xdotool("type", "--delay", "10", path);
  await pause(200);
  await xdotool("key", "Return");
  await dialogGone(title);
}

/**
 * Presses the page's button with test id `buttonId`, which opens GTK's file chooser (titled
 * "Open File", or "Datei öffnen" under a German interface), and chooses `path` in it.
 */
export async function openFileWith(
  session,
  buttonId,
  path,
  title = "Open File",
) {
  await (await session.find(byTestId(buttonId))).click();
  await chooseFile(title, path);
}

/**
 * Presses `buttonId`, saves to `path` in the save dialog, and waits until the page's note
 * `noteId` of what was written is shown.
 */
export async function saveFileWith(
  session,
  buttonId,
  path,
  noteId,
  title = "Save File",
) {
  await (await session.find(byTestId(buttonId))).click();
  await chooseFile(title, path);
  await waitFor(
    async () => (await session.findAll(byTestId(noteId))).length === 1,
    10_000,
    { what: `the note ${noteId} of what was saved` },
  );
}

/** Saves a picture of the dialog titled `title` (a window of its own) to `file`. */
export async function captureDialog(title, file) {
  const id = await focusDialog(title);
  await mkdir(dirname(file), { recursive: true });
  await new Promise((resolve, reject) => {
    const child = spawn("import", ["-window", id, file], { stdio: "ignore" });
    child.on("error", reject);
    child.on("exit", (code) =>
      code === 0 ? resolve() : reject(new Error(`import failed (${code})`)),
    );
  });
  return file;
}

/** Closes a GTK file chooser without choosing a file. */
export async function cancelFileDialog(title) {
  await focusDialog(title);
  await xdotool("key", "Escape");
  await dialogGone(title);
}

/**
 * Prints to a PDF file through the GTK print dialogue: picks "Print to File", names the
 * output file `path` in its file chooser and presses Print. The dialogue's controls are
 * found by their place in it (its layout is GTK's own and fixed for a given theme). The
 * dialogues speak the interface's language: `titles` are theirs in it.
 */
export async function printToFile(
  path,
  titles = { print: "Print", file: "Select a filename" },
) {
  const dialog = await focusDialog(titles.print, 15_000);
  const geometry = await xdotool("getwindowgeometry", "--shell", dialog);
  const size = Object.fromEntries(
    geometry
      .trim()
      .split("\n")
      .map((line) => line.split("=")),
  );
  const click = (x, y) =>
    xdotool(
      "mousemove",
      "--window",
      dialog,
      String(x),
      String(y),
      "click",
      "1",
    );
  // The printer list's first row, then the output file button that appears below the list.
  await click(82, 86);
  await pause(500);
  await click(138, 295);
  await chooseFile(titles.file, path);
  await pause(300);
  // Print sits in the lower right corner.
  await click(Number(size.WIDTH) - 55, Number(size.HEIGHT) - 30);
  await dialogGone(titles.print);
}
