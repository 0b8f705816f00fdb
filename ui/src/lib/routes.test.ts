import { describe, expect, it } from 'vitest';
import { entryDocumentRoute } from './routes';

describe('entryDocumentRoute', () => {
	it.each([
		['/index.html', '/'],
		// The start page's German document, as rendered and as its file.
		['/index.de', '/'],
		['/index.de.html', '/'],
		['/channels.html', '/channels'],
		['/channels/index.html', '/channels'],
		['/protocol.html', '/protocol'],
		// Paths that are routes already, or no entry document, are left alone.
		['/', undefined],
		['/channels', undefined],
		['/_app/immutable/entry/start.js', undefined],
		['/a/b.html', undefined],
		['/.html', undefined]
	])('%s → %s', (path, expected) => {
		expect(entryDocumentRoute(path)).toBe(expected);
	});
});
