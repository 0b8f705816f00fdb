import { describe, expect, it } from 'vitest';
import {
	generatedText,
	inputsText,
	outputsDrivenBy,
	timeText,
	watchdogOutputsText,
	watchdogTimeoutText
} from './protocol';
import type { Translate } from './messages';
import type { Channel, ChannelReading, Func, Time } from './types';

const ch = (func: Func, inputs = 0, negate = 0, t1?: Time, t2?: Time): Channel => ({
	func,
	inputs,
	t1: t1 ?? { value: 0, base: 's' },
	t2: t2 ?? { value: 0, base: 's' },
	negate
});
/** A reading as the core gives it (written out, not worked out here). */
const reading = (
	plain: number,
	negated = 0,
	no_effect = 0,
	t1 = false,
	t2 = false
): ChannelReading => ({
	inputs: { plain, negated, no_effect },
	times_used: { t1, t2 }
});
const en: Translate = (key, values = {}) =>
	key === 'channels.no_effect' ? `${values.inputs} without effect` : key;

describe('inputsText', () => {
	it.each([
		['inputs 0 and 3, 3 negated', reading(0b0001, 0b1000), 'I0, ¬I3'],
		['all eight', reading(0xff), 'I0, I1, I2, I3, I4, I5, I6, I7'],
		[
			'a negate bit without its input is named as without effect',
			reading(0b0001, 0, 0b0110),
			'I0 (¬I1, ¬I2 without effect)'
		],
		['no input', reading(0, 0, 0xff), '— (¬I0, ¬I1, ¬I2, ¬I3, ¬I4, ¬I5, ¬I6, ¬I7 without effect)'],
		['nothing at all', reading(0), '—']
	])('%s: %s', (_, r, expected) => {
		expect(inputsText(r, en)).toBe(expected);
	});
});

describe('timeText', () => {
	it.each<[string, Channel, ChannelReading, string, string]>([
		[
			'both times used',
			ch('blink', 0, 0, { value: 5, base: 'ms' }, { value: 2, base: 's' }),
			reading(0, 0, 0, true, true),
			'500 ms',
			'2 s'
		],
		['no time used', ch('direct', 1, 0, { value: 5, base: 's' }), reading(1), '—', '—'],
		[
			't1 only, in minutes',
			ch('anzug', 1, 0, { value: 2, base: 'min' }, { value: 4, base: 'h' }),
			reading(1, 0, 0, true, false),
			'2 min',
			'—'
		],
		[
			'base ms in shown units, hours',
			ch('period', 1, 0, { value: 20, base: 'ms' }, { value: 100, base: 'h' }),
			reading(1, 0, 0, true, true),
			'2000 ms',
			'100 h'
		]
	])('%s: %s / %s', (_, channel, r, t1, t2) => {
		expect([timeText(channel, r, 't1'), timeText(channel, r, 't2')]).toEqual([t1, t2]);
	});
});

describe('outputsDrivenBy', () => {
	const readings = [
		reading(0b0001),
		null,
		reading(0b0001, 0b1000),
		reading(0b1000),
		reading(0, 0, 0b0001),
		null,
		null,
		reading(0b0001)
	];
	it.each([
		[0, ['O0', 'O2', 'O7']],
		[3, ['O2', 'O3']],
		[5, []]
	])('input %i drives %j', (input, expected) => {
		expect(outputsDrivenBy(readings, input)).toEqual(expected);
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
