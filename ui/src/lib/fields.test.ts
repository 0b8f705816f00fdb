import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import {
	formatDecimal,
	parseDecimal,
	readTime,
	readTimeout,
	timeHint,
	timeoutHint,
	type FieldReading
} from './fields';
import { createI18n, type Locale } from './messages/i18n';
import { anyFieldInvalid, markFieldInvalid } from './state/stores';
import type { Time, TimeBase } from './types';

describe('parseDecimal', () => {
	const n = (value: number, unit: TimeBase | null = null) => ({ kind: 'number', value, unit });
	it.each<[string, Locale, object]>([
		['', 'en', { kind: 'empty' }],
		['   ', 'de', { kind: 'empty' }],
		['250', 'en', n(250)],
		[' 7 ', 'de', n(7)],
		['0250', 'en', n(250)],
		['-4', 'en', n(-4)],
		['+3', 'de', n(3)],
		// The language's decimal separator.
		['1,5', 'de', n(1.5)],
		['1.5', 'en', n(1.5)],
		[',5', 'de', n(0.5)],
		// Half-typed numbers still count as what they are so far.
		['1,', 'de', n(1)],
		['1.', 'en', n(1)],
		// Thousands: the other separator before exactly three digits, in groups of three.
		['1.500', 'de', n(1500)],
		['1,500', 'en', n(1500)],
		['1.000.000', 'de', n(1000000)],
		['1.500,5', 'de', n(1500.5)],
		['1,500.5', 'en', n(1500.5)],
		['1.500', 'en', n(1.5)],
		['1,500', 'de', n(1.5)],
		// A lone separator that cannot group thousands can only be a decimal separator.
		['1.5', 'de', n(1.5)],
		['1,5', 'en', n(1.5)],
		['2,25', 'en', n(2.25)],
		// Readable one way in each language, or as neither: refused, not guessed.
		['0.500', 'de', { kind: 'ambiguous' }],
		['1234.500', 'de', { kind: 'ambiguous' }],
		['.500', 'de', { kind: 'ambiguous' }],
		['0,500', 'en', { kind: 'ambiguous' }],
		['1.000,5', 'en', { kind: 'ambiguous' }],
		['1,000.5', 'de', { kind: 'ambiguous' }],
		['1.50,5', 'de', { kind: 'malformed' }],
		['1,5,0', 'de', { kind: 'malformed' }],
		['-', 'en', { kind: 'malformed' }],
		[',', 'de', { kind: 'malformed' }],
		['1e3', 'en', { kind: 'malformed' }],
		['12 a', 'en', { kind: 'unknown_unit', unit: 'a' }],
		['1 2', 'en', { kind: 'malformed' }],
		['Infinity', 'en', { kind: 'malformed' }],
		// Units, with or without a blank, in any case.
		['1,5 s', 'de', n(1.5, 's')],
		['1.5s', 'en', n(1.5, 's')],
		['250 ms', 'en', n(250, 'ms')],
		['250ms', 'de', n(250, 'ms')],
		['2 min', 'en', n(2, 'min')],
		['2 Min', 'de', n(2, 'min')],
		['3 h', 'en', n(3, 'h')],
		['3 Std', 'de', n(3, 'h')],
		['1,5 S', 'de', n(1.5, 's')]
	])('%j in %s → %j', (text, locale, parsed) => {
		expect(parseDecimal(text, locale)).toEqual(parsed);
	});

	it('reads "-0" as 0, not as a negative number', () => {
		const parsed = parseDecimal('-0', 'en');
		expect(parsed.kind === 'number' && Object.is(parsed.value, 0)).toBe(true);
	});

	it.each<[number, Locale, string]>([
		[1.5, 'en', '1.5'],
		[1.5, 'de', '1,5'],
		[2000, 'de', '2000'],
		[1500.5, 'en', '1500.5'],
		[-40, 'de', '-40']
	])('%d in %s is written %s, and read back', (value, locale, text) => {
		expect(formatDecimal(value, locale)).toBe(text);
		expect(parseDecimal(text, locale)).toEqual(n(value));
	});
});

/** The reading's note as "severity key", or "ok". */
const verdict = ({ note }: FieldReading<unknown>) => (note ? `${note.severity} ${note.key}` : 'ok');
const time = (value: number, base: TimeBase): Time => ({ value, base });

describe('readTime', () => {
	it.each<[string, TimeBase, Locale, Time | null, string]>([
		['250', 'ms', 'en', time(3, 'ms'), 'warning typed.rounded'],
		['2000', 'ms', 'en', time(20, 'ms'), 'ok'],
		['2040', 'ms', 'en', time(20, 'ms'), 'warning typed.rounded'],
		['150,5', 'ms', 'de', time(2, 'ms'), 'warning typed.rounded'],
		// Whole values a person chose are written as they are, with a warning.
		['2100', 'ms', 'en', time(21, 'ms'), 'warning fields.unusual'],
		['2050', 'ms', 'en', time(21, 'ms'), 'warning typed.rounded_unusual'],
		['0', 'ms', 'en', time(0, 'ms'), 'warning fields.unusual'],
		['25500', 'ms', 'en', time(255, 'ms'), 'warning fields.unusual'],
		['181', 'min', 'en', time(181, 'min'), 'warning fields.unusual'],
		// Something that is not 0 never stores 0.
		['1,5', 'ms', 'de', null, 'error typed.below_step_meant'],
		['1.5', 'ms', 'en', null, 'error typed.below_step_meant'],
		['49', 'ms', 'en', null, 'error typed.below_step_meant'],
		['0,4', 's', 'de', null, 'error typed.below_step_meant'],
		['20 ms', 's', 'en', null, 'error typed.below_step'],
		// German thousands.
		['1.500', 'ms', 'de', time(15, 'ms'), 'ok'],
		['1.500', 'ms', 'en', null, 'error typed.below_step_meant'],
		// A unit sets value and base together.
		['1,5 s', 'ms', 'de', time(15, 'ms'), 'info typed.converted'],
		['1,5 s', 's', 'de', time(15, 'ms'), 'info typed.converted'],
		['1.5s', 'ms', 'en', time(15, 'ms'), 'info typed.converted'],
		['90 s', 'ms', 'en', time(90, 's'), 'info typed.converted'],
		['90 s', 's', 'en', time(90, 's'), 'ok'],
		['250 ms', 's', 'en', time(3, 'ms'), 'warning typed.rounded'],
		['250ms', 'ms', 'en', time(3, 'ms'), 'warning typed.rounded'],
		['2 min', 's', 'en', time(2, 'min'), 'info typed.converted'],
		['2 Min', 'ms', 'de', time(2, 'min'), 'info typed.converted'],
		['1,5 Min', 'ms', 'de', time(90, 's'), 'info typed.converted'],
		['3 h', 'ms', 'en', time(3, 'h'), 'info typed.converted'],
		['3 Std', 's', 'de', time(3, 'h'), 'info typed.converted'],
		['1,15 s', 'ms', 'de', time(12, 'ms'), 'warning typed.rounded'],
		// Fractions of a second, minute or hour: rounded to a whole step, and said.
		['1,5', 's', 'de', time(2, 's'), 'warning typed.rounded'],
		['2.4', 'h', 'en', time(2, 'h'), 'warning typed.rounded'],
		// Refused.
		['25550', 'ms', 'en', null, 'error fields.too_large'],
		['256', 's', 'en', null, 'error fields.too_large'],
		['300 s', 'ms', 'en', null, 'error fields.too_large'],
		['-40', 'ms', 'en', null, 'error fields.negative'],
		['-1 s', 'ms', 'en', null, 'error fields.negative'],
		['0.500', 'ms', 'de', null, 'error typed.ambiguous'],
		['5 sec', 'ms', 'en', time(5, 's'), 'info typed.converted'],
		['5 m', 'ms', 'en', null, 'error typed.unknown_unit'],
		['', 's', 'en', null, 'error fields.empty'],
		['1..5', 'ms', 'en', null, 'error fields.not_a_number']
	])('%j in a %s field (%s): %j, %s', (text, base, locale, stored, expected) => {
		const reading = readTime(text, base, locale);
		expect(reading.value).toEqual(stored);
		expect(verdict(reading)).toBe(expected);
	});

	it('keeps a refused number in the field, but not an empty or unreadable text', () => {
		expect(readTime('1,5', 'ms', 'de').keep).toBe(true);
		expect(readTime('0.500', 'ms', 'de').keep).toBe(true);
		expect(readTime('', 'ms', 'de').keep).toBe(false);
		expect(readTime('x', 'ms', 'de').keep).toBe(false);
		expect(readTime('250', 'ms', 'de').keep).toBe(false);
	});

	it('says what is stored and suggests the unit that was likely meant', () => {
		expect(readTime('250', 'ms', 'de').note?.values).toMatchObject({
			value: '300',
			step: '100',
			unit: 'ms'
		});
		expect(readTime('1,5', 'ms', 'de').note?.values).toMatchObject({
			step: '100',
			unit: 'ms',
			suggestion: '1,5\u00a0s'
		});
		expect(readTime('1,5 s', 'ms', 'de').note?.values).toMatchObject({ value: '1500', unit: 'ms' });
	});

	it('names the module limit in the base the user types in', () => {
		expect(readTime('30000', 'ms', 'en').note?.values.limit).toBe('25500');
		expect(readTime('300', 'min', 'en').note?.values.limit).toBe('255');
	});
});

describe('readTimeout', () => {
	it.each<[string, Locale, number | null, string]>([
		['1,5', 'de', 15, 'ok'],
		['0', 'en', 0, 'ok'],
		['20', 'en', 200, 'ok'],
		['2,3', 'de', 25, 'warning typed.timeout_rounded'],
		['1.2', 'en', 10, 'warning typed.timeout_rounded'],
		// Above the editor's range but within the module's: written as it is.
		['21', 'en', 210, 'warning fields.unusual'],
		['25,5', 'de', 255, 'warning fields.unusual'],
		['20,3', 'de', 205, 'warning typed.timeout_rounded_unusual'],
		['500 ms', 'en', 5, 'info typed.converted'],
		['1.500 ms', 'de', 15, 'info typed.converted'],
		// Refused: it would switch the watchdog off, the module can't hold it, or it's unclear.
		['0,2', 'de', null, 'error typed.timeout_below_step'],
		['26', 'en', null, 'error fields.too_large'],
		['1 min', 'en', null, 'error fields.too_large'],
		['-4', 'en', null, 'error fields.negative'],
		['0.500', 'de', null, 'error typed.ambiguous'],
		['', 'en', null, 'error fields.empty'],
		['1..5', 'en', null, 'error fields.not_a_number']
	])('%j (%s): %s tenths, %s', (text, locale, tenths, expected) => {
		const reading = readTimeout(text, locale);
		expect(reading.value).toBe(tenths);
		expect(verdict(reading)).toBe(expected);
	});

	it('says what a rounded number becomes, in the language of the interface', () => {
		expect(readTimeout('2,3', 'de').note?.values).toEqual({
			min: '0',
			max: '20',
			step: '0,5',
			unit: 's',
			value: '2,5'
		});
	});
});

describe('texts of the notes', () => {
	function translator(code: Locale) {
		const i18n = createI18n();
		i18n.start({ storage: { getItem: () => code, setItem: () => {} } });
		return get(i18n.t);
	}

	// Every kind of note, with the values the field gives it.
	const notes = [
		...['', 'x', '-1', '1,5', '999', '0', '0,4', '20 ms', '0.500', '5 m', '1,5 Min'].map(
			(text) => readTime(text, 's', 'de').note
		),
		readTime('30000', 'ms', 'de').note!,
		readTime('2050', 'ms', 'de').note!,
		...['2,3', '20,3', '0,2'].map((text) => readTimeout(text, 'de').note)
	];

	it.each(['en', 'de'] as const)('in %s every note and hint is complete', async (code) => {
		const t = translator(code);
		expect(notes.every((n) => n !== null)).toBe(true);
		const texts = [
			...notes.map((n) => t(n!.key, n!.values)),
			t('fields.range_hint', timeHint('ms', code)),
			t('fields.range_hint', timeoutHint(code))
		];
		for (const text of texts) expect(text).not.toMatch(/[{}]|^fields\./);
	});

	it.each([
		['en', 'Below one step of 100 ms; did you mean 1.5 s?', '0–20 s, step 0.5'],
		['de', 'Kleiner als ein Schritt von 100 ms; meinten Sie 1,5 s?', '0–20 s, Schritt 0,5']
	] as const)('%s: %s / %s', async (code, belowStep, hint) => {
		const t = translator(code);
		// Numbers keep to their units across line breaks.
		const spaced = (text: string) => text.replaceAll('\u00a0', ' ');
		const note = readTime(code === 'de' ? '1,5' : '1.5', 'ms', code).note!;
		expect(spaced(t(note.key, note.values))).toBe(belowStep);
		expect(spaced(t('fields.range_hint', timeoutHint(code)))).toBe(hint);
	});
});

describe('anyFieldInvalid', () => {
	it('holds while any one field is marked, and marking twice counts once', () => {
		const seen: boolean[] = [];
		const stop = anyFieldInvalid.subscribe((v) => seen.push(v));
		markFieldInvalid('ch2-t1', true);
		markFieldInvalid('ch2-t1', true);
		markFieldInvalid('watchdog-timeout', true);
		markFieldInvalid('ch2-t1', false);
		expect(get(anyFieldInvalid)).toBe(true);
		markFieldInvalid('watchdog-timeout', false);
		markFieldInvalid('never-marked', false);
		stop();
		expect(seen).toEqual([false, true, false]);
	});
});
