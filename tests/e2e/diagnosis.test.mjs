// When a port does not open, the module page says what stands in the way and what to do,
// under the error, in the user's language: a port another program holds (named by program
// and process) and a port the user has no permission for (the node's group, the command).

// First: it decides how the driver is started.
import { asRootWithoutOverride } from "./without_dac_override.mjs";

import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { once } from "node:events";
import { chmod, chown } from "node:fs/promises";
import { createInterface } from "node:readline";
import { test } from "node:test";
import { skipWithoutApp, withApp, withDevice } from "./harness.mjs";
import {
  byTestId,
  connectTo,
  frameReady,
  switchLanguage,
  textOf,
  unfocus,
  waitForStatus,
} from "./module-session.mjs";
import { waitFor } from "./webdriver.mjs";

/**
 * A pseudo-terminal whose other end is held by a small script and whose own end nobody has
 * open: a port with nothing behind it. It goes away with `close`.
 */
async function startBarePty() {
  const child = spawn(
    "python3",
    [
      "-c",
      "import os, sys\nm, s = os.openpty()\nprint(os.ttyname(s), flush=True)\nos.close(s)\nsys.stdin.read()",
    ],
    { stdio: ["pipe", "pipe", "inherit"] },
  );
  const [path] = await once(createInterface({ input: child.stdout }), "line");
  return {
    path,
    async close() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const ended = once(child, "exit");
      child.stdin.end();
      await ended;
    },
  };
}

/**
 * Runs `fn` while `program args…` runs in a process group of its own; `fn` gets the
 * program's process and the function that ends the group, which runs afterwards anyway.
 */
async function whileRunning(program, args, fn) {
  const child = spawn(program, args, { stdio: "ignore", detached: true });
  const end = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = once(child, "exit");
    process.kill(-(/** @type {number} */ (child.pid)), "SIGTERM");
    await ended;
  };
  try {
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(child.exitCode, null, `${program} ended before the test`);
    return await fn(child, end);
  } finally {
    await end();
  }
}

/** The diagnosis under the error, once it shows, as the user reads it. */
async function diagnosisShown(session, title) {
  await waitFor(
    async () => {
      const shown = await session.findAll(byTestId("diagnosis-title"));
      return (
        shown.length > 0 && (await textOf(session, "diagnosis-title")) === title
      );
    },
    10_000,
    { what: `the diagnosis "${title}"` },
  );
  const box = await session.find(byTestId("port-diagnosis"));
  const command = await session.findAll(byTestId("diagnosis-command"));
  return {
    problem: await box.attribute("data-problem"),
    title: await textOf(session, "diagnosis-title"),
    fix: await textOf(session, "diagnosis-fix"),
    command:
      command.length > 0 ? await textOf(session, "diagnosis-command") : null,
  };
}

/** Presses Connect again on the picker, which shows `port` still selected. */
async function connectAgain(session) {
  await (await session.find(byTestId("connect"))).click();
  await waitForStatus(session, "error");
}

test(
  "a port another program holds: the program and its process are named, in English and German",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    await withDevice(startBarePty, (port) =>
      // Another program takes the port's lock and keeps it.
      whileRunning(
        "flock",
        ["--nonblock", port.path, "sleep", "120"],
        (holder, endHolder) =>
          withApp(
            { args: ["--extra-port", port.path] },
            async ({ session, screenshot }) => {
              await frameReady(session);
              await connectTo(session, port.path);
              await waitForStatus(session, "error");
              assert.deepEqual(
                await diagnosisShown(session, `${port.path} is in use`),
                {
                  problem: "in_use",
                  title: `${port.path} is in use`,
                  fix: `flock (process ${holder.pid}) has ${port.path} open. Close it there, then connect again.`,
                  command: null,
                },
              );
              // The error itself is not said a second time above it.
              assert.deepEqual(
                await session.findAll(byTestId("connect-error")),
                [],
              );
              await unfocus(session);
              await screenshot("diagnosis-in-use-en");

              await switchLanguage(session, "de", "Modul");
              await connectAgain(session);
              const german = await diagnosisShown(
                session,
                `${port.path} wird verwendet`,
              );
              assert.equal(
                german.fix,
                `flock (Prozess ${holder.pid}) hat ${port.path} geöffnet. Schließen Sie es dort und verbinden Sie dann erneut.`,
              );
              await unfocus(session);
              await screenshot("diagnosis-in-use-de");

              // Once the program (with the command it runs) has let go, the port opens and
              // the diagnosis goes.
              await endHolder();
              await new Promise((r) => setTimeout(r, 300));
              await (await session.find(byTestId("connect"))).click();
              await waitForStatus(session, "connected");
              assert.deepEqual(
                await session.findAll(byTestId("port-diagnosis")),
                [],
              );
            },
          ),
      ),
    );
  },
);

/** The id of `group`, or null when the system has no such group. */
function groupId(group) {
  const found = spawnSync("getent", ["group", group], { encoding: "utf8" });
  return found.status === 0 ? Number(found.stdout.split(":")[2]) : null;
}

const DIALOUT = groupId("dialout");

test(
  "a port without permission: the node's group and the command that adds the user to it",
  {
    skip:
      skipWithoutApp ||
      (process.getuid?.() === 0 && !asRootWithoutOverride
        ? "running as root without setpriv: permissions do not bite"
        : false) ||
      (asRootWithoutOverride && DIALOUT === null
        ? "there is no dialout group"
        : false),
    timeout: 120_000,
  },
  async () => {
    await withDevice(startBarePty, async (port) => {
      let expected;
      if (asRootWithoutOverride) {
        // The usual node of a USB adapter: another owner, the group dialout, rw for both.
        await chown(port.path, 65534, /** @type {number} */ (DIALOUT));
        await chmod(port.path, 0o660);
        expected = {
          problem: "no_permission",
          title: `No permission to open ${port.path}`,
          fix: `Only members of the group dialout may open ${port.path}. Add yourself to it with the command below, then log out and back in.`,
          command: 'sudo usermod -aG dialout "$USER"',
        };
      } else {
        // An ordinary user cannot give the node away: no one may use it, not even its owner.
        await chmod(port.path, 0o000);
        const user = spawnSync("id", ["-un"], {
          encoding: "utf8",
        }).stdout.trim();
        expected = {
          problem: "no_permission",
          title: `No permission to open ${port.path}`,
          fix: `${user} may not open ${port.path}, and no group gives access to it. Ask the administrator of this computer for access.`,
          command: null,
        };
      }

      await withApp(
        { args: ["--extra-port", port.path] },
        async ({ session, screenshot }) => {
          await frameReady(session);
          await connectTo(session, port.path);
          await waitForStatus(session, "error");
          assert.deepEqual(
            await diagnosisShown(session, expected.title),
            expected,
          );

          if (expected.command !== null) {
            // The command goes to the clipboard as it is shown.
            const copy = await session.find(byTestId("copy-command"));
            assert.equal(await copy.attribute("title"), "Copy command");
            await copy.click();
            await waitFor(
              async () => (await copy.attribute("data-copied")) === "true",
              2_000,
              { what: "the check mark on the copy button" },
            );
            const clipboard = await session.executeAsync(
              `const done = arguments[arguments.length - 1];
               navigator.clipboard.readText().then(done, (e) => done('failed: ' + e));`,
            );
            assert.equal(clipboard, expected.command);
            await waitFor(
              async () => (await copy.attribute("data-copied")) === "false",
              4_000,
              { what: "the copy icon to come back" },
            );
          }
          await unfocus(session);
          await screenshot("diagnosis-permission-en");

          await switchLanguage(session, "de", "Modul");
          await connectAgain(session);
          const german = await diagnosisShown(
            session,
            `Keine Berechtigung, ${port.path} zu öffnen`,
          );
          if (expected.command !== null) {
            assert.equal(
              german.fix,
              `Nur Mitglieder der Gruppe dialout dürfen ${port.path} öffnen. Fügen Sie sich mit dem Befehl unten hinzu und melden Sie sich dann ab und wieder an.`,
            );
            assert.equal(german.command, expected.command);
          }
          await unfocus(session);
          await screenshot("diagnosis-permission-de");
        },
      );
    });
  },
);
