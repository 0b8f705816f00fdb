// A static copy of the page a WebDriver session shows, for the floor programs to load.

/**
 * The document as it stands, as one static page: its style sheets inline and every script,
 * link and meta policy gone. `script`, if given, goes in before `</body>`.
 */
export async function staticCopy(session, script = "") {
  const { html, css } = await session.execute(`
    const css = [...document.styleSheets]
      .flatMap((sheet) => [...sheet.cssRules].map((rule) => rule.cssText))
      .join('\\n');
    const copy = document.documentElement.cloneNode(true);
    for (const node of copy.querySelectorAll('script, link, meta[http-equiv]')) node.remove();
    return { html: copy.outerHTML, css };`);
  const page = html
    .replace("</head>", () => `<style>${css}</style></head>`)
    .replace("</body>", () => `${script}</body>`);
  return `<!doctype html>${page}`;
}
