import { describe, expect, it } from 'vitest';
import {
	generatedText,
	inputsText,
	outputsDrivenBy,
	timeText,
	watchdogOutputsText,
	watchdogTimeoutText
} from './protocol';
import type { Channel, Func, Time } from './types';

const ch = (func: Func, inputs = 0, negate = 0, t1?: Time, t2?: Time): Channel => ({
	func,
	inputs,
	t1: t1 ?? { value: 0, base: 's' },
	t2: t2 ?? { value: 0, base: 's' },
	negate
});

describe('inputsText', () => {
	it.each([
		['inputs 0 and 3, 3 negated', ch('direct', 0b1001, 0b1000), 'I0, ¬I3'],
		['all eight', ch('direct', 0xff), 'I0, I1, I2, I3, I4, I5, I6, I7'],
		['a negate bit without its input is not listed', ch('direct', 0b0001, 0b0110), 'I0'],
		['no input', ch('direct', 0, 0xff), '—']
	])('%s: %s', (_, channel, expected) => {
		expect(inputsText(channel)).toBe(expected);
	});
});

describe('timeText', () => {
	const blink = ch('blink', 0, 0, { value: 5, base: 'ms' }, { value: 2, base: 's' });
	it.each<[string, Channel, string, string]>([
		['blink', blink, '500 ms', '2 s'],
		['direct uses no time', ch('direct', 1, 0, { value: 5, base: 's' }), '—', '—'],
		[
			'turn-on delay uses t1 only',
			ch('anzug', 1, 0, { value: 2, base: 'min' }, { value: 4, base: 'h' }),
			'2 min',
			'—'
		],
		[
			'period in hours',
			ch('period', 1, 0, { value: 20, base: 'ms' }, { value: 100, base: 'h' }),
			'2000 ms',
			'100 h'
		],
		['none', ch('null'), '—', '—']
	])('%s: %s / %s', (_, channel, t1, t2) => {
		expect([timeText(channel, 't1'), timeText(channel, 't2')]).toEqual([t1, t2]);
	});
});

describe('outputsDrivenBy', () => {
	const channels = [
		ch('direct', 0b0001),
		null,
		ch('blink', 0b1001, 0b1000),
		ch('direct', 0b1000),
		null,
		null,
		null,
		ch('null', 0b0001)
	];
	it.each([
		[0, ['O0', 'O2', 'O7']],
		[3, ['O2', 'O3']],
		[5, []]
	])('input %i drives %j', (input, expected) => {
		expect(outputsDrivenBy(channels, input)).toEqual(expected);
	});
});

describe('watchdog', () => {
	it.each([
		[15, '1.5 s'],
		[10, '1 s'],
		[1, '0.1 s'],
		[600, '60 s'],
		[0, 'off']
	])('time-out %i tenths: %s', (timeout_tenths, expected) => {
		expect(watchdogTimeoutText({ timeout_tenths, outputs: 0 }, 'off')).toBe(expected);
	});

	it.each([
		[0, '—'],
		[0b1001, 'O0, O3'],
		[0x80, 'O7']
	])('outputs mask %i: %s', (outputs, expected) => {
		expect(watchdogOutputsText({ timeout_tenths: 10, outputs })).toBe(expected);
	});
});

describe('generatedText', () => {
	// A local time, so the text does not depend on the machine's time zone.
	const when = new Date(2025, 4, 14, 13, 7);

	it.each([
		['en', 'May 14, 2025, 1:07 PM'],
		['de', '14.05.2025, 13:07']
	])('%s: %s', (locale, expected) => {
		// Some ICU versions put a narrow no-break space before AM/PM.
		expect(generatedText(when, locale).replace(/\u202f/g, ' ')).toBe(expected);
	});
});
