// How entry documents map back to the routes they start.

import type { Locale } from './messages/i18n';

/**
 * The start page is rendered ahead of time, once per language, so that its first screen is
 * drawn before any script runs. The English one is the start page's usual document; the
 * German one is built from this path (as index.de.html). The shell serves the one in the
 * language the interface showed last.
 */
export const GERMAN_START_DOCUMENT = '/index.de';

/** The language of a document rendered ahead of time, from the path it was rendered for. */
export function documentLocale(pathname: string): Locale {
	return pathname === GERMAN_START_DOCUMENT || pathname === `${GERMAN_START_DOCUMENT}.html`
		? 'de'
		: 'en';
}

/**
 * The shell may open an entry document by its file name ("orlan://app/index.html",
 * "/channels.html"). Such a path stands for the route whose document it is; any other
 * path gives undefined and is routed as it is.
 */
export function entryDocumentRoute(pathname: string): string | undefined {
	if (pathname === '/index.html' || documentLocale(pathname) === 'de') return '/';
	const m = /^(\/[^/]+?)(?:\/index)?\.html$/.exec(pathname);
	return m?.[1];
}
