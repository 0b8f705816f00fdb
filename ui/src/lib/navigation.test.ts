import { describe, expect, it } from 'vitest';
import { titleKey } from './navigation';

describe('titleKey', () => {
	it.each([
		['/', 'nav.module'],
		['/channels', 'nav.channels'],
		['/watchdog', 'nav.watchdog'],
		['/configs', 'nav.configs'],
		['/firmware', 'nav.firmware'],
		['/protocol', 'protocol.title'],
		['/journal', 'journal.title'],
		['/channels/2', 'app.title'],
		[null, 'app.title']
	])('%s → %s', (route, key) => {
		expect(titleKey(route)).toBe(key);
	});
});
