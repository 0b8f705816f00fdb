// The start page's document, rendered ahead of time, made ready to be drawn before any script
// runs: in its language from the first byte, with the bundle started only after the first frame.
//
// The frame is drawn from the markup alone, and the window's title, the sign that the page is
// on screen, is set at that frame. The bundle is neither preloaded nor started before then: its
// evaluation and the hydration would otherwise hold that frame and the title back. The policy
// names every inline script by its hash, so the hashes follow the scripts' new texts.

export interface StartTexts {
	/** The language of the document ("en", "de"). */
	lang: string;
	/** The window's title while the page is not drawn yet: the product. */
	appTitle: string;
	/** The window's title once the first frame is drawn: "<page> · <product>". */
	pageTitle: string;
}

/** Resolves after the next frame has been drawn. */
const FIRST_FRAME = 'new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)))';

/** Sets the title its element carries at the first frame. */
export const TITLE_SCRIPT =
	'{const title=document.currentScript.dataset.title;' +
	'requestAnimationFrame(()=>{document.title=title;});}';

/** The policy's source for an inline script of this text. */
export async function scriptHash(text: string): Promise<string> {
	const digest = new Uint8Array(
		await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text))
	);
	return `'sha256-${btoa(String.fromCharCode(...digest))}'`;
}

function escapeAttribute(text: string): string {
	return text.replaceAll('&', '&amp;').replaceAll('"', '&quot;').replaceAll('<', '&lt;');
}

/** `html` with `pattern` replaced; a document of another shape is a build error, not a slow start. */
function replaceOnce(html: string, pattern: RegExp, by: (...groups: string[]) => string): string {
	const match = pattern.exec(html);
	if (match === null) throw new Error(`the start document has no ${pattern.source}`);
	return html.slice(0, match.index) + by(...match) + html.slice(match.index + match[0].length);
}

/** The start page's document as SvelteKit rendered it, made ready for the first frame. */
export async function prepareStartDocument(html: string, texts: StartTexts): Promise<string> {
	let out = replaceOnce(html, /<html lang="[^"]*">/, () => `<html lang="${texts.lang}">`);
	out = replaceOnce(
		out,
		/<title>[^<]*<\/title>/,
		() => `<title>${escapeAttribute(texts.appTitle)}</title>`
	);
	out = replaceOnce(out, /[ \t]*<link href="[^"]+\.js" rel="modulepreload">\n?/, () => '');

	// The bootstrap imports the bundle at once; it waits for the first frame instead.
	let before = '';
	let after = '';
	out = replaceOnce(
		out,
		/<script>([^<]*?)import\(("[^"]+")\)\.then\(([^<]*)<\/script>/,
		(_all, head, bundle, tail) => {
			before = `${head}import(${bundle}).then(${tail}`;
			after = `${head}${FIRST_FRAME}.then(() => import(${bundle})).then(${tail}`;
			return `<script>${after}</script>`;
		}
	);
	out = replaceOnce(
		out,
		/<\/body>/,
		() => `<script data-title="${escapeAttribute(texts.pageTitle)}">${TITLE_SCRIPT}</script></body>`
	);
	const oldHash = await scriptHash(before);
	const newHash = await scriptHash(after);
	const titleHash = await scriptHash(TITLE_SCRIPT);
	// The meta policy names the bootstrap by its hash, which nothing else holds.
	if (!out.includes(oldHash)) throw new Error('the start document names another bootstrap');
	return out.replace(oldHash, () => `${newHash} ${titleHash}`);
}
