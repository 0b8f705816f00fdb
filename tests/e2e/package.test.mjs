// The installed application as a desktop shows it: the orlan-config unpacked from the Debian
// package opens its window under the name and with the icon of the package's desktop entry.
// Run by scripts/test.sh after tests/package/check_package.sh has unpacked the package:
//   ORLAN_PACKAGE_ROOT=DIR xvfb-run -a node --test tests/e2e/package.test.mjs

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdir, readFile, rm } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { SCREENSHOTS, makeHome, stopGroup } from "./harness.mjs";
import { waitFor } from "./webdriver.mjs";

const ROOT = process.env.ORLAN_PACKAGE_ROOT;

/** Runs a command; resolves with its standard output, rejects on a failure. */
function run(cmd, args, input) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { stdio: ["pipe", "pipe", "pipe"] });
    const out = [];
    let err = "";
    child.stdout.on("data", (d) => out.push(d));
    child.stderr.on("data", (d) => (err += d));
    child.on("error", reject);
    child.on("exit", (code) =>
      code === 0
        ? resolve(Buffer.concat(out))
        : reject(
            new Error(`${cmd} ${args.join(" ")} failed (${code}): ${err}`),
          ),
    );
    child.stdin.end(input);
  });
}

/** The keys of the desktop entry's main group. */
async function desktopEntry(file) {
  const entry = {};
  for (const line of (await readFile(file, "utf8")).split("\n")) {
    const m = /^([A-Za-z]+)=(.*)$/.exec(line);
    if (m) entry[m[1]] = m[2];
  }
  return entry;
}

/**
 * The images of a window's _NET_WM_ICON: width, height and ARGB pixels each.
 * @returns {Promise<{width: number, height: number, argb: number[]}[]>}
 */
async function windowIcons(id) {
  const text = (
    await run("xprop", [
      "-id",
      id,
      "-notype",
      "-f",
      "_NET_WM_ICON",
      "32c",
      " $0+\n",
      "_NET_WM_ICON",
    ])
  ).toString();
  if (!/^_NET_WM_ICON /.test(text) || /not found|no such atom/.test(text))
    return [];
  const values = text
    .replace(/^_NET_WM_ICON /, "")
    .split(",")
    .map((v) => Number(v.trim()));
  const icons = [];
  for (let i = 0; i + 2 <= values.length;) {
    const [width, height] = [values[i], values[i + 1]];
    icons.push({
      width,
      height,
      argb: values.slice(i + 2, i + 2 + width * height),
    });
    i += 2 + width * height;
  }
  return icons;
}

/** Writes ARGB pixels as a PNG file. */
async function writePng(file, { width, height, argb }) {
  const rgba = Buffer.alloc(width * height * 4);
  argb.forEach((p, i) => {
    rgba.writeUInt8((p >>> 16) & 0xff, i * 4);
    rgba.writeUInt8((p >>> 8) & 0xff, i * 4 + 1);
    rgba.writeUInt8(p & 0xff, i * 4 + 2);
    rgba.writeUInt8((p >>> 24) & 0xff, i * 4 + 3);
  });
  await run(
    "convert",
    ["-size", `${width}x${height}`, "-depth", "8", "rgba:-", file],
    rgba,
  );
}

/** How many pixels of two images differ. */
async function differingPixels(a, b) {
  return new Promise((resolve, reject) => {
    const child = spawn("compare", ["-metric", "AE", a, b, "null:"]);
    let err = "";
    child.stderr.on("data", (d) => (err += d));
    child.on("error", reject);
    child.on("exit", () => resolve(Number.parseFloat(err)));
  });
}

test(
  "the packaged window carries the desktop entry's name, class and icon",
  {
    skip: ROOT
      ? false
      : "ORLAN_PACKAGE_ROOT is not set: point it at the unpacked Debian package",
    timeout: 60_000,
  },
  async () => {
    const share = join(ROOT, "usr/share");
    const entry = await desktopEntry(
      join(share, "applications/net.orlan.config.desktop"),
    );
    const home = await makeHome();
    // As after installing: the package's share folder is where the desktop looks for icons.
    const app = spawn(join(ROOT, "usr/bin/orlan-config"), [], {
      detached: true,
      stdio: "ignore",
      env: {
        ...process.env,
        LANG: "C.UTF-8",
        XDG_DATA_DIRS: `${share}:/usr/share`,
        XDG_CONFIG_HOME: join(home, "config"),
        XDG_DATA_HOME: join(home, "data"),
        XDG_CACHE_HOME: join(home, "cache"),
      },
    });
    try {
      // Docks match the window to the entry by the instance part of WM_CLASS.
      const id = await waitFor(
        async () =>
          (
            await run("xdotool", [
              "search",
              "--onlyvisible",
              "--classname",
              `^${entry.StartupWMClass}$`,
            ])
          )
            .toString()
            .trim()
            .split("\n")[0] || undefined,
        30_000,
        { what: `a window of class ${entry.StartupWMClass}` },
      );
      const wmClass = (await run("xprop", ["-id", id, "WM_CLASS"]))
        .toString()
        .trim();
      assert.equal(
        wmClass,
        `WM_CLASS(STRING) = "${entry.StartupWMClass}", "${entry.StartupWMClass}"`,
      );

      // The embedded interface has loaded and named the page.
      const title = await waitFor(
        async () => {
          const name = (await run("xdotool", ["getwindowname", id]))
            .toString()
            .trim();
          return name.endsWith(` · ${entry.Name}`) ? name : undefined;
        },
        20_000,
        { what: `the window title to end in "· ${entry.Name}"` },
      );
      assert.equal(title, `Module · ${entry.Name}`);

      // The icon named by the entry, found through the package's icon folder: the window's
      // 48 px image is the package's 48 px file.
      const icons = await windowIcons(id);
      const icon48 = icons.find((i) => i.width === 48 && i.height === 48);
      assert.ok(
        icon48,
        `the window has no 48 px icon (it has ${icons.map((i) => `${i.width}x${i.height}`).join(", ") || "none"})`,
      );
      await mkdir(SCREENSHOTS, { recursive: true });
      const shown = join(SCREENSHOTS, "icon-48.png");
      await writePng(shown, icon48);
      const installed = join(
        share,
        `icons/hicolor/48x48/apps/${entry.Icon}.png`,
      );
      assert.equal(
        await differingPixels(shown, installed),
        0,
        `${shown} differs from ${installed}`,
      );
      await run("import", [
        "-window",
        id,
        join(SCREENSHOTS, "package-window.png"),
      ]);
    } finally {
      await stopGroup(app);
      await rm(home, { recursive: true, force: true });
    }
  },
);
