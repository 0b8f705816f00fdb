import { describe, expect, it } from 'vitest';
import { portLabel, serialText } from './display';

describe('portLabel', () => {
	it.each([
		[{ name: '/dev/ttyUSB0', description: 'FT232R USB UART' }, '/dev/ttyUSB0 — FT232R USB UART'],
		[{ name: '/dev/ttyS0', description: null }, '/dev/ttyS0'],
		[{ name: '/dev/ttyACM0', description: '' }, '/dev/ttyACM0'],
		// Not what the core sends, but a missing key must not print "undefined".
		[{ name: '/dev/pts/3' } as unknown as { name: string; description: null }, '/dev/pts/3']
	])('%j → %s', (port, expected) => {
		expect(portLabel(port)).toBe(expected);
	});
});

describe('serialText', () => {
	it.each([
		[[0, 26, 255], '00:1A:FF'],
		[[0, 0, 1, 35, 69, 103], '00:00:01:23:45:67'],
		[[], '—'],
		[null, '—'],
		[undefined, '—']
	])('%j → %s', (serial, expected) => {
		expect(serialText(serial)).toBe(expected);
	});
});
