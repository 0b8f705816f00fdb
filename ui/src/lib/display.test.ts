import { describe, expect, it } from 'vitest';
import { clockTime, errorText, portLabel } from './display';

describe('portLabel', () => {
	it.each([
		[{ name: '/dev/ttyUSB0', description: 'FT232R USB UART' }, '/dev/ttyUSB0 — FT232R USB UART'],
		[{ name: '/dev/ttyUSB1', description: 'USB serial' }, '/dev/ttyUSB1 — USB serial'],
		[{ name: '/dev/ttyS0', description: null }, '/dev/ttyS0'],
		[{ name: '/dev/ttyACM0', description: '' }, '/dev/ttyACM0'],
		// Not what the core sends, but a missing key must not print "undefined".
		[{ name: '/dev/pts/3' } as unknown as { name: string; description: null }, '/dev/pts/3']
	])('%j → %s', (port, expected) => {
		expect(portLabel(port)).toBe(expected);
	});
});

describe('errorText', () => {
	it.each([
		[{ code: 'not_connected', message: 'not connected' }, 'not connected'],
		[
			{
				code: 'could_not_open',
				message: 'could not open /dev/x: busy',
				values: { port: '/dev/x' }
			},
			'could not open /dev/x: busy'
		],
		[
			'invalid args `port` for command `connect`: missing field `port`',
			'invalid args `port` for command `connect`: missing field `port`'
		],
		[new Error('load failed'), 'load failed'],
		[{ code: 'x' }, '[object Object]']
	])('%j → %s', (error, expected) => {
		expect(errorText(error)).toBe(expected);
	});
});

describe('clockTime', () => {
	it.each([
		[new Date(2024, 0, 1, 9, 5, 3, 7), '09:05:03.007'],
		[new Date(2024, 11, 31, 23, 59, 59, 999), '23:59:59.999'],
		[new Date(2024, 5, 15, 0, 0, 0, 0), '00:00:00.000']
	])('%s → %s', (at, expected) => {
		expect(clockTime(at)).toBe(expected);
	});
});
