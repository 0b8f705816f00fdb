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
import { setTimeValue } from './channels';
import { channel } from './testing/channels';
import type { TimeBase } from './types';
import { tenthsFromSeconds } from './watchdog';

describe('parseDecimal', () => {
	it.each([
		['', { kind: 'empty' }],
		['   ', { kind: 'empty' }],
		['250', { kind: 'number', value: 250 }],
		[' 7 ', { kind: 'number', value: 7 }],
		['1.5', { kind: 'number', value: 1.5 }],
		['1,5', { kind: 'number', value: 1.5 }],
		[',5', { kind: 'number', value: 0.5 }],
		// Half-typed numbers still count as what they are so far.
		['1,', { kind: 'number', value: 1 }],
		['1.', { kind: 'number', value: 1 }],
		['-4', { kind: 'number', value: -4 }],
		['+3', { kind: 'number', value: 3 }],
		['0250', { kind: 'number', value: 250 }],
		['-', { kind: 'malformed' }],
		[',', { kind: 'malformed' }],
		['1,5,0', { kind: 'malformed' }],
		['1.000,5', { kind: 'malformed' }],
		['1e3', { kind: 'malformed' }],
		['12a', { kind: 'malformed' }],
		['Infinity', { kind: 'malformed' }]
	])('%j → %j', (text, parsed) => {
		expect(parseDecimal(text)).toEqual(parsed);
	});

	it('reads "-0" as 0, not as a negative number', () => {
		const parsed = parseDecimal('-0');
		expect(parsed.kind === 'number' && Object.is(parsed.value, 0)).toBe(true);
	});

	it.each<[number, Locale, string]>([
		[1.5, 'en', '1.5'],
		[1.5, 'de', '1,5'],
		[2000, 'de', '2000'],
		[-40, 'de', '-40']
	])('%d in %s is written %s, and read back', (value, locale, text) => {
		expect(formatDecimal(value, locale)).toBe(text);
		expect(parseDecimal(text)).toEqual({ kind: 'number', value });
	});
});

/** The reading's note as "severity key", or "ok". */
const verdict = ({ note }: FieldReading) => (note ? `${note.severity} ${note.key}` : 'ok');

describe('readTime', () => {
	it.each<[string, TimeBase, number | null, string]>([
		// Typed digit by digit in base "ms": nothing in between is refused.
		['2', 'ms', 2, 'warning fields.unusual'],
		['25', 'ms', 25, 'warning fields.unusual'],
		['250', 'ms', 250, 'ok'],
		['2000', 'ms', 2000, 'ok'],
		['2040', 'ms', 2040, 'ok'],
		// In the module's range but not in the editor's: written as it is.
		['2100', 'ms', 2100, 'warning fields.unusual'],
		['0', 'ms', 0, 'warning fields.unusual'],
		['25500', 'ms', 25500, 'warning fields.unusual'],
		// 25550 ms would be 256 steps.
		['25549', 'ms', 25549, 'warning fields.unusual'],
		['25550', 'ms', 25550, 'error fields.too_large'],
		['-40', 'ms', -40, 'error fields.negative'],
		// A fraction of 100 ms just snaps.
		['150,5', 'ms', 150.5, 'ok'],
		['1', 's', 1, 'ok'],
		['180', 's', 180, 'ok'],
		['181', 'min', 181, 'warning fields.unusual'],
		['100', 'h', 100, 'ok'],
		['101', 'h', 101, 'warning fields.unusual'],
		['255', 'h', 255, 'warning fields.unusual'],
		['256', 's', 256, 'error fields.too_large'],
		['1,5', 's', 1.5, 'error fields.fraction'],
		['0.25', 'min', 0.25, 'error fields.fraction'],
		['-1', 'h', -1, 'error fields.negative'],
		['', 's', null, 'error fields.empty'],
		['1e2', 'ms', null, 'error fields.not_a_number']
	])('%j in %s: value %s, %s', (text, base, value, expected) => {
		const reading = readTime(text, base, 'en');
		expect(reading.value).toBe(value);
		expect(verdict(reading)).toBe(expected);
	});

	it('stores only what the module can write when the field says nothing is wrong', () => {
		for (const base of ['ms', 's', 'min', 'h'] as const) {
			for (const text of ['0', '1', '-40', '99', '150', '1949', '2000', '25549', '25550', '1,5']) {
				const reading = readTime(text, base, 'en');
				const edited = channel({ t1: { value: 1, base } });
				const stored = setTimeValue(edited, 't1', reading.value!).t1.value;
				const writable = Number.isInteger(stored) && stored >= 0 && stored <= 255;
				expect(reading.note?.severity !== 'error', `${text} ${base}`).toBe(writable);
			}
		}
	});

	it('names the module limit in the base the user types in', () => {
		expect(readTime('30000', 'ms', 'en').note?.values.limit).toBe('25500');
		expect(readTime('300', 'min', 'en').note?.values.limit).toBe('255');
	});
});

describe('readTimeout', () => {
	it.each<[string, number | null, number | null, string]>([
		['1,5', 1.5, 15, 'ok'],
		['1.2', 1.2, 10, 'ok'],
		['0', 0, 0, 'ok'],
		['20', 20, 200, 'ok'],
		['25', 25, 200, 'warning fields.clamped'],
		['-4', -4, 0, 'warning fields.clamped'],
		['', null, null, 'error fields.empty'],
		['1..5', null, null, 'error fields.not_a_number']
	])('%j: value %s, stored %s tenths, %s', (text, value, tenths, expected) => {
		const reading = readTimeout(text, 'en');
		expect(reading.value).toBe(value);
		expect(reading.value === null ? null : tenthsFromSeconds(reading.value)).toBe(tenths);
		expect(verdict(reading)).toBe(expected);
	});

	it('says what a clamped number becomes, in the language of the interface', () => {
		expect(readTimeout('25', 'de').note?.values).toEqual({
			min: '0',
			max: '20',
			step: '0,5',
			unit: 's',
			value: '20'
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
		...['', 'x', '-1', '1,5', '999', '0'].map((text) => readTime(text, 's', 'de').note!),
		readTime('30000', 'ms', 'de').note!,
		readTimeout('25', 'de').note!
	];

	it.each(['en', 'de'] as const)('in %s every note and hint is complete', async (code) => {
		const t = translator(code);
		const texts = [
			...notes.map((n) => t(n.key, n.values)),
			t('fields.range_hint', timeHint('ms', code)),
			t('fields.range_hint', timeoutHint(code))
		];
		for (const text of texts) expect(text).not.toMatch(/[{}]|^fields\./);
	});

	it.each([
		['en', 'Whole numbers only. Enter 1–180 s, step 1.', '0–20 s, step 0.5'],
		['de', 'Nur ganze Zahlen. 1–180 s eingeben, Schritt 1.', '0–20 s, Schritt 0,5']
	] as const)('%s: %s / %s', async (code, fraction, hint) => {
		const t = translator(code);
		// Numbers keep to their units across line breaks.
		const spaced = (text: string) => text.replaceAll('\u00a0', ' ');
		const note = readTime('1,5', 's', code).note!;
		expect(spaced(t(note.key, note.values))).toBe(fraction);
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
