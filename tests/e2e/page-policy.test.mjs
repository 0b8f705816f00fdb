// The page is held to one policy: no inline script runs, the window never leaves the app's
// origin, and only http, https, mailto and tel links are handed to the system.
// Run: ORLAN_APP=build/debug/src/app/orlan-config xvfb-run -a node --test tests/e2e/page-policy.test.mjs

import assert from "node:assert/strict";
import { chmod, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { makeHome, skipWithoutApp, withApp } from "./harness.mjs";
import { waitFor } from "./webdriver.mjs";

const START = "orlan://app/";

/** Waits until the app's first page has drawn its navigation. */
async function waitForPage(session) {
  await waitFor(
    async () =>
      (await session.execute(
        "return document.querySelectorAll('nav a').length",
      )) > 0,
    10_000,
    { what: "the start page" },
  );
}

/**
 * Puts a link on top of the page, where a person can click it, and returns it. Styles go
 * through the style object: an inline style attribute is refused by the policy too.
 */
async function placeLink(session, { href, target, text }) {
  const ref = await session.execute(
    `const a = document.createElement('a');
     a.href = arguments[0];
     if (arguments[1]) a.target = arguments[1];
     a.textContent = arguments[2];
     a.dataset.probe = 'link';
     Object.assign(a.style, {
       position: 'fixed', left: '40px', top: '40px', zIndex: '100000', padding: '12px',
       background: 'yellow', color: 'black', fontSize: '20px',
     });
     document.body.append(a);
     return a;`,
    [href, target ?? "", text],
  );
  return session.wrap(ref);
}

async function removeLinks(session) {
  await session.execute(
    "for (const a of document.querySelectorAll('[data-probe=\"link\"]')) a.remove();",
  );
}

test(
  "an inline script added to the page at run time does not run",
  { skip: skipWithoutApp, timeout: 90_000 },
  async () => {
    await withApp({}, async ({ session }) => {
      await waitForPage(session);
      // Policy violations are reported as events: the refusal below is the policy's.
      await session.execute(
        `window.__violations = [];
         document.addEventListener('securitypolicyviolation', (e) =>
           window.__violations.push(e.effectiveDirective + ' ' + e.blockedURI));`,
      );
      await session.execute(
        `const s = document.createElement('script');
         s.textContent = 'window.__inlineRan = "script element";';
         document.body.append(s);
         document.body.insertAdjacentHTML('beforeend',
           '<img data-probe="img" src="data:," onload="window.__inlineRan = \\'handler\\'">');
         const b = document.createElement('button');
         b.textContent = 'inline handler';
         b.dataset.probe = 'button';
         b.setAttribute('onclick', 'window.__inlineRan = "click handler"');
         Object.assign(b.style, { position: 'fixed', left: '40px', top: '40px', zIndex: '100000',
           padding: '12px', fontSize: '20px' });
         document.body.append(b);`,
      );
      await (await session.find('[data-probe="button"]')).click();

      await waitFor(
        async () =>
          (await session.execute("return window.__violations.length")) >= 3,
        5_000,
        { what: "the policy to refuse the script and both handlers" },
      );
      assert.equal(
        await session.execute("return window.__inlineRan ?? null"),
        null,
      );
      const violations = await session.execute("return window.__violations");
      for (const v of violations)
        assert.match(v, /^script-src(-elem|-attr)? inline$/);

      // The document was served with the policy its own meta element states, and that
      // policy lets no inline code run but the start-up script it names by hash.
      const served = await session.executeAsync(
        `const done = arguments[arguments.length - 1];
         fetch('/channels').then(async (r) => done({
           header: r.headers.get('content-security-policy'),
           text: await r.text(),
         }), (e) => done({ error: String(e) }));`,
      );
      assert.equal(served.error, undefined);
      const meta =
        /<meta http-equiv="content-security-policy" content="([^"]*)"/i.exec(
          served.text,
        );
      assert.ok(meta, "the document has a meta policy");
      assert.equal(served.header, meta[1].replaceAll("&#39;", "'"));
      assert.doesNotMatch(served.header, /unsafe-inline/);
      assert.match(served.header, /script-src 'self' 'sha256-/);
    });
  },
);

test(
  "the page cannot take the window away from the app's origin",
  { skip: skipWithoutApp, timeout: 90_000 },
  async () => {
    await withApp({}, async ({ session }) => {
      await waitForPage(session);
      const stays = async (what) => {
        // Give a navigation time to start, then the window must still show the app.
        await new Promise((r) => setTimeout(r, 700));
        const url = await session.url();
        assert.ok(url.startsWith(START), `${what}: the window shows ${url}`);
        assert.ok(
          (await session.execute(
            "return document.querySelectorAll('nav a').length",
          )) > 0,
          `${what}: the app's page is still there`,
        );
      };

      for (const target of [
        "https://example.invalid/",
        "file:///etc/hostname",
        "data:text/html,<p>elsewhere</p>",
        "about:blank",
      ]) {
        await session.execute("location.href = arguments[0];", [target]);
        await stays(`the script sets location to ${target}`);
      }

      // A plain link, clicked as a person would, goes nowhere either.
      const link = await placeLink(session, {
        href: "https://example.invalid/plain",
        text: "plain link",
      });
      await link.click();
      await stays("a plain outside link");
      await removeLinks(session);

      // A form that posts elsewhere: the policy allows no form targets.
      await session.execute(
        `const f = document.createElement('form');
         f.action = 'https://example.invalid/form';
         f.method = 'post';
         f.dataset.probe = 'form';
         const b = document.createElement('button');
         b.type = 'submit';
         b.textContent = 'send';
         Object.assign(b.style, { position: 'fixed', left: '40px', top: '40px',
           zIndex: '100000', padding: '12px', fontSize: '20px' });
         f.append(b);
         document.body.append(f);`,
      );
      await (await session.find('[data-probe="form"] button')).click();
      await stays("a form posting elsewhere");
    });
  },
);

test(
  "only http, https, mailto and tel links are handed to the system",
  { skip: skipWithoutApp, timeout: 120_000 },
  async () => {
    // A stand-in for the system's handlers: it notes each address it is given, for every
    // scheme below, so that a link handed over shows up in its log.
    const home = await makeHome();
    const log = join(home, "opened.log");
    const opener = join(home, "opener.sh");
    await writeFile(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
    await chmod(opener, 0o755);
    await writeFile(log, "");
    const schemes = [
      "http",
      "https",
      "mailto",
      "tel",
      "ftp",
      "smb",
      "sms",
      "orlan-probe",
    ];
    await mkdir(join(home, "data", "applications"), { recursive: true });
    await writeFile(
      join(home, "data", "applications", "orlan-test-opener.desktop"),
      [
        "[Desktop Entry]",
        "Type=Application",
        "Name=Opener for tests",
        `Exec=${opener} %u`,
        `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join("")}text/plain;`,
        "NoDisplay=true",
        "",
      ].join("\n"),
    );
    await mkdir(join(home, "config"), { recursive: true });
    await writeFile(
      join(home, "config", "mimeapps.list"),
      [
        "[Default Applications]",
        ...schemes.map(
          (s) => `x-scheme-handler/${s}=orlan-test-opener.desktop`,
        ),
        "text/plain=orlan-test-opener.desktop",
        "",
      ].join("\n"),
    );
    const opened = async () =>
      (await readFile(log, "utf8")).split("\n").filter(Boolean);

    try {
      await withApp({ home }, async ({ session, screenshot }) => {
        await waitForPage(session);
        const refused = [
          "ftp://example.invalid/firmware.hex",
          "file:///etc/hostname",
          "smb://example.invalid/share",
          "sms:+4912345",
          "orlan-probe:anything",
          "javascript:void(0)",
        ];
        for (const href of refused) {
          const link = await placeLink(session, {
            href,
            target: "_blank",
            text: href,
          });
          if (href === refused[0]) await screenshot("page-policy-link");
          await link.click();
          await removeLinks(session);
        }

        // The allowed schemes do reach the system; a refused link handed over before them
        // would be in the log by then.
        const allowed = [
          "https://example.invalid/docs",
          "http://example.invalid/plain",
          "mailto:service@example.invalid",
          "tel:+4912345",
        ];
        for (const href of allowed) {
          const link = await placeLink(session, {
            href,
            target: "_blank",
            text: href,
          });
          await link.click();
          await removeLinks(session);
        }
        await waitFor(
          async () => (await opened()).length >= allowed.length,
          10_000,
          {
            what: "the allowed links to reach the stand-in handler",
          },
        );
        await new Promise((r) => setTimeout(r, 500));
        assert.deepEqual((await opened()).sort(), [...allowed].sort());
        assert.ok((await session.url()).startsWith(START));
      });
    } finally {
      await rm(home, { recursive: true, force: true });
    }
  },
);
