import { describe, expect, it } from 'vitest';
import { prepareStartDocument, scriptHash, TITLE_SCRIPT } from './startDocument';

const BOOTSTRAP = `
				{
					__sveltekit_abc = { base: "" };
					const element = document.currentScript.parentElement;
					import("/_app/immutable/bundle.X1.js").then((app) => {
						app.start(element, { node_ids: [0, 2], data: [null,null], form: null, error: null })
					});
				}
			`;

/** The start document's shape as SvelteKit renders it, policy and all. */
async function rendered(bootstrap = BOOTSTRAP): Promise<string> {
	const policy = `default-src 'none'; script-src 'self' ${await scriptHash(BOOTSTRAP)}; style-src 'self'`;
	return `<!doctype html>
<html lang="en">
	<head>
		<title>Orlan Config</title>
		<meta http-equiv="content-security-policy" content="${policy}">
		<link href="/_app/immutable/bundle.X1.js" rel="modulepreload">
		<link href="/_app/immutable/assets/bundle.Y2.css" rel="stylesheet">
	</head>
	<body>
		<div class="contents"><aside>Modul</aside>
			<script>${bootstrap}</script>
		</div>
	</body>
</html>`;
}

const GERMAN = {
	lang: 'de',
	appTitle: 'Orlan Konfigurator',
	pageTitle: 'Modul · Orlan Konfigurator'
};

function inlineScripts(html: string): string[] {
	return [...html.matchAll(/<script(?: [^>]*)?>([^<]*)<\/script>/g)].map((m) => m[1] ?? '');
}

function policyHashes(html: string): string[] {
	const policy = /content="([^"]*)"/.exec(html)?.[1] ?? '';
	return policy.match(/'sha256-[^']+'/g) ?? [];
}

describe('prepareStartDocument', () => {
	it('hashes as the policy expects', async () => {
		// SHA-256 of nothing, as every tool prints it.
		expect(await scriptHash('')).toBe("'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
	});

	it('speaks the language from the first byte and titles the window at the first frame', async () => {
		const out = await prepareStartDocument(await rendered(), GERMAN);
		expect(out).toContain('<html lang="de">');
		expect(out).toContain('<title>Orlan Konfigurator</title>');
		expect(out).toContain(
			`<script data-title="Modul · Orlan Konfigurator">${TITLE_SCRIPT}</script></body>`
		);
		// The markup and the style sheet stay as rendered.
		expect(out).toContain('<aside>Modul</aside>');
		expect(out).toContain('rel="stylesheet"');
	});

	it('starts the bundle only after the first frame, with no preload ahead of it', async () => {
		const out = await prepareStartDocument(await rendered(), GERMAN);
		expect(out).not.toContain('modulepreload');
		const bootstrap = inlineScripts(out).find((s) => s.includes('import('));
		expect(bootstrap).toContain(
			'new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)))' +
				'.then(() => import("/_app/immutable/bundle.X1.js")).then((app) => {'
		);
		expect(bootstrap).toContain('app.start(element,');
	});

	it('names exactly its inline scripts in the policy', async () => {
		const out = await prepareStartDocument(await rendered(), GERMAN);
		const scripts = inlineScripts(out);
		expect(scripts).toHaveLength(2);
		expect(policyHashes(out).sort()).toEqual((await Promise.all(scripts.map(scriptHash))).sort());
	});

	it('refuses a document of another shape rather than start slowly or break the policy', async () => {
		// No bundle import to hold back.
		const unknown = (await rendered()).replace('import(', 'load(');
		await expect(prepareStartDocument(unknown, GERMAN)).rejects.toThrow(
			'the start document has no'
		);
		// A policy that does not name the bootstrap it holds.
		const other = (await rendered()).replace('__sveltekit_abc', '__sveltekit_xyz');
		await expect(prepareStartDocument(other, GERMAN)).rejects.toThrow(
			'the start document names another bootstrap'
		);
	});
});
