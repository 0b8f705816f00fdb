import { get } from 'svelte/store';
import { describe, expect, it, vi } from 'vitest';
import { createI18n } from './messages/i18n';
import { translatedPort } from './ports';

describe('port descriptions in the picker', () => {
	it.each([
		['de', 'Simulated module', 'Simuliertes Modul'],
		['de', 'Virtual port', 'Virtuelle Schnittstelle'],
		['de', 'USB serial', 'USB-Seriell-Adapter'],
		['en', 'Virtual port', 'Virtual port'],
		// What a device says of itself is its own name.
		['de', 'FT232R USB UART', 'FT232R USB UART'],
		['de', 'simulated module', 'simulated module'],
		['de', null, null]
	] as const)('%s: %s → %s', async (code, description, shown) => {
		const i18n = createI18n();
		i18n.start({ storage: { getItem: () => code, setItem: () => {} } });
		await vi.waitUntil(() => !get(i18n.isLoading));
		const port = { name: '/dev/ttyUSB0', description };
		expect(translatedPort(port, get(i18n.t))).toEqual({ name: '/dev/ttyUSB0', description: shown });
	});
});
