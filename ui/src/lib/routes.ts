// How entry documents map back to the routes they start.

/**
 * The shell may open an entry document by its file name ("orlan://app/index.html",
 * "/channels.html"). Such a path stands for the route whose document it is; any other
 * path gives undefined and is routed as it is.
 */
export function entryDocumentRoute(pathname: string): string | undefined {
	if (pathname === '/index.html') return '/';
	const m = /^(\/[^/]+?)(?:\/index)?\.html$/.exec(pathname);
	return m?.[1];
}
