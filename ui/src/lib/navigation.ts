// The routes of the frame: navigation entries and page titles.

import type { MessageKey } from './messages';

export interface NavEntry {
	path: '/' | '/channels' | '/watchdog' | '/configs' | '/firmware' | '/protocol' | '/journal';
	key: MessageKey;
	/** The entry is usable only while a module is connected. */
	needsConnection: boolean;
}

/** The sidebar's entries, in order. */
export const NAV_ENTRIES: readonly NavEntry[] = [
	{ path: '/', key: 'nav.module', needsConnection: false },
	{ path: '/channels', key: 'nav.channels', needsConnection: true },
	{ path: '/watchdog', key: 'nav.watchdog', needsConnection: true },
	{ path: '/configs', key: 'nav.configs', needsConnection: false },
	{ path: '/firmware', key: 'nav.firmware', needsConnection: true },
	{ path: '/protocol', key: 'nav.protocol', needsConnection: true },
	{ path: '/journal', key: 'nav.journal', needsConnection: false }
];

/** The text key of the title of the page at `path` (a route id; null for no route). */
export function titleKey(path: string | null): MessageKey {
	if (path === '/protocol') return 'protocol.title';
	if (path === '/journal') return 'journal.title';
	return NAV_ENTRIES.find((e) => e.path === path)?.key ?? 'app.title';
}
