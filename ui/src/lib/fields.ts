// What people type into the editors' number fields, read the way they mean it, and what the
// field says about it: the quiet range hint, a word on what will be stored when that differs
// from what was typed, a warning for a value the module takes but the editor doesn't usually
// offer, or an error for a value the field refuses.
//
// A number is read in the interface's language: in German "," is the decimal separator and "."
// followed by exactly three digits groups thousands ("1.500" is 1500); in English the reverse.
// A lone separator that cannot group thousands ("1.5" in German) can only be a decimal
// separator and is read as one; a text that reads one way in each language ("0.500" in German,
// "1.000,5" in English) is refused rather than guessed. A time may carry its unit ("1,5 s",
// "250ms", "2 min", "3 h", "2 Std").
// Numbers are shown back with the language's own decimal separator and no grouping.

import type { Locale, MessageKey } from './messages';
import { shownValue, storedValue, timeBaseLimits } from './time';
import type { Time, TimeBase } from './types';
import { TIMEOUT_MAX_SECONDS, TIMEOUT_STEP_SECONDS, tenthsFromSeconds } from './watchdog';

/** The largest step count a time can hold. */
export const TIME_VALUE_MAX = 255;
/** The longest watchdog timeout the module holds, in tenths of a second. */
export const TIMEOUT_TENTHS_MAX = 255;

export type Parsed =
	| { kind: 'empty' }
	| { kind: 'malformed' }
	| { kind: 'ambiguous' }
	| { kind: 'unknown_unit'; unit: string }
	| { kind: 'number'; value: number; unit: TimeBase | null };

/** The units a number may carry, by their lower-case spelling. */
const UNITS: Readonly<Record<string, TimeBase>> = {
	ms: 'ms',
	s: 's',
	sek: 's',
	sec: 's',
	min: 'min',
	h: 'h',
	std: 'h'
};

// A sign, the number's digits and separators, and a unit after optional blanks.
const TYPED = /^([+-]?)([\d.,]+)\s*(\p{L}*)$/u;

const separators = (locale: Locale) =>
	locale === 'de' ? { decimal: ',', group: '.' } : { decimal: '.', group: ',' };

/** Digits grouped in threes by `group`, optionally followed by `decimal` and decimals. */
function groupedPattern(group: string, decimal: string): RegExp {
	const g = `\\${group}`;
	const d = `\\${decimal}`;
	return new RegExp(`^[1-9]\\d{0,2}(?:${g}\\d{3})+(?:${d}\\d*)?$`);
}

/** The number in `digits` (digits and separators only) as the language reads it. */
function readDigits(digits: string, locale: Locale): Parsed {
	const { decimal, group } = separators(locale);
	const plain = (text: string): Parsed => ({ kind: 'number', value: Number(text), unit: null });
	if (!/\d/.test(digits)) return { kind: 'malformed' };
	const marks = digits.replace(/\d/g, '');
	if (marks === '') return plain(digits);
	if (groupedPattern(group, decimal).test(digits)) {
		return plain(digits.replaceAll(group, '').replace(decimal, '.'));
	}
	if (marks.length === 1) {
		// A group separator before exactly three digits that cannot group them ("0.500",
		// "1234.500" in German) reads as a decimal only in the other language.
		if (marks === group && new RegExp(`\\${group}\\d{3}$`).test(digits)) {
			return { kind: 'ambiguous' };
		}
		return plain(digits.replace(marks, '.'));
	}
	// Grouped the other language's way: "1.000,5" in English.
	if (groupedPattern(decimal, group).test(digits)) return { kind: 'ambiguous' };
	return { kind: 'malformed' };
}

/** A typed number with its unit, if any, read in the interface's language. */
export function parseDecimal(text: string, locale: Locale): Parsed {
	const trimmed = text.trim();
	if (trimmed === '') return { kind: 'empty' };
	const match = TYPED.exec(trimmed);
	if (match === null) return { kind: 'malformed' };
	const [, sign = '', digits = '', unitText = ''] = match;
	const parsed = readDigits(digits, locale);
	if (parsed.kind !== 'number') return parsed;
	let unit: TimeBase | null = null;
	if (unitText !== '') {
		const known = UNITS[unitText.toLowerCase()];
		if (known === undefined) return { kind: 'unknown_unit', unit: unitText };
		unit = known;
	}
	// "-0" is 0, not a negative number.
	const value = (sign === '-' ? -parsed.value : parsed.value) + 0;
	return { kind: 'number', value, unit };
}

/** A number as the language writes it: "1.5" in English, "1,5" in German. */
export function formatDecimal(value: number, locale: Locale): string {
	// Sums of binary fractions ("1.15 × 1000") are shown as the decimals they stand for.
	const text = String(Number(value.toPrecision(12)));
	return locale === 'de' ? text.replace('.', ',') : text;
}

export type Severity = 'error' | 'warning' | 'info';

/** What a field says: a catalogue text with its values, already written for the language. */
export interface FieldNote {
	severity: Severity;
	key: MessageKey;
	values: Record<string, string>;
}

export interface FieldReading<T = number> {
	/** What to store for the text; null when the field refuses it or it holds no number. */
	value: T | null;
	/** Null when the value is fine as it is. */
	note: FieldNote | null;
	/**
	 * The text stays in the field when the person leaves it: a number the field refuses, which
	 * they must change. Otherwise an unreadable or empty text gives way to the stored value.
	 */
	keep: boolean;
}

/** Range, step and unit of a field as its texts name them. */
function rangeValues(
	min: number,
	max: number,
	step: number,
	unit: string,
	locale: Locale
): Record<string, string> {
	return {
		min: formatDecimal(min, locale),
		max: formatDecimal(max, locale),
		step: formatDecimal(step, locale),
		unit
	};
}

/** The quiet hint under a time field: its base's usual range and step. */
export function timeHint(base: TimeBase, locale: Locale): FieldNote['values'] {
	const { min, max, step } = timeBaseLimits[base];
	return rangeValues(min, max, step, base, locale);
}

/** Refusals and notes for a text that holds no number the field can use. */
function unreadable(
	parsed: Exclude<Parsed, { kind: 'number' }>,
	range: Record<string, string>,
	locale: Locale
) {
	const error = (key: MessageKey, values: Record<string, string>, keep: boolean) => ({
		value: null,
		note: { severity: 'error' as const, key, values },
		keep
	});
	switch (parsed.kind) {
		case 'empty':
			return error('fields.empty', range, false);
		case 'malformed':
			return error('fields.not_a_number', range, false);
		case 'ambiguous':
			return error('typed.ambiguous', { decimal: separators(locale).decimal }, true);
		case 'unknown_unit':
			return error('typed.unknown_unit', { unit: parsed.unit }, true);
	}
}

// Within this of a whole number, a product of decimals counts as that number.
const EPSILON = 1e-9;
const isWhole = (x: number) => Math.abs(x - Math.round(x)) < EPSILON;

/** How many units of the next finer base make one unit of a base. */
const FINER: Readonly<Partial<Record<TimeBase, [TimeBase, number]>>> = {
	h: ['min', 60],
	min: ['s', 60],
	s: ['ms', 1000]
};

/**
 * The base and amount for a number typed with its unit: the unit itself when the number is
 * whole in it, else the next finer base in which it is ("1,5 s" is 1500 ms, "1,5 min" 90 s).
 */
function baseForUnit(value: number, unit: TimeBase): { base: TimeBase; amount: number } {
	let base = unit;
	let amount = value;
	for (let finer = FINER[base]; finer !== undefined && !isWhole(amount); finer = FINER[base]) {
		// Rounded to the decimals typed: 1,15 s is 1150 ms, not 1149,9999… ms.
		[base, amount] = [finer[0], Number((amount * finer[1]).toPrecision(12))];
	}
	return { base, amount };
}

/**
 * Reads what was typed into a time field in base `base`: the time to store, in the base the
 * unit typed asks for, or nothing when the field refuses the text. A number that is not a
 * whole count of the base's steps is stored rounded and the note says so; one that would
 * store 0 although it is not 0 is refused. Out of the base's usual range but within what the
 * module holds is only a warning: the person chose it.
 */
export function readTime(text: string, fieldBase: TimeBase, locale: Locale): FieldReading<Time> {
	const parsed = parseDecimal(text, locale);
	if (parsed.kind !== 'number') return unreadable(parsed, timeHint(fieldBase, locale), locale);
	const { value: typed, unit } = parsed;
	const { base, amount } =
		unit === null ? { base: fieldBase, amount: typed } : baseForUnit(typed, unit);
	const range = timeHint(base, locale);
	const refuse = (key: MessageKey, values: Record<string, string> = range) => ({
		value: null,
		note: { severity: 'error' as const, key, values },
		keep: true
	});
	if (typed < 0) return refuse('fields.negative');

	const time: Time = { value: storedValue(amount, base), base };
	const step = formatDecimal(timeBaseLimits[base].step, locale);
	if (time.value === 0 && amount > 0) {
		// Typed without a unit into a base this fine, the number was most likely meant in the
		// next coarser unit: "1,5" in base ms as 1,5 s.
		if (unit !== null) return refuse('typed.below_step', { step, unit: base });
		const meant = base === 'ms' ? 's' : base;
		const suggestion = `${formatDecimal(typed, locale)}\u00a0${meant}`;
		return refuse('typed.below_step_meant', { step, unit: base, suggestion });
	}
	if (time.value > TIME_VALUE_MAX) {
		const limit = formatDecimal(shownValue({ value: TIME_VALUE_MAX, base }), locale);
		return refuse('fields.too_large', { ...range, limit });
	}

	const shown = shownValue(time);
	const { min, max } = timeBaseLimits[base];
	const unusual = shown < min || shown > max;
	const stored = { ...range, value: formatDecimal(shown, locale) };
	const note = (severity: Severity, key: MessageKey): FieldReading<Time> => ({
		value: time,
		note: { severity, key, values: stored },
		keep: false
	});
	if (Math.abs(shown - amount) >= EPSILON) {
		return note('warning', unusual ? 'typed.rounded_unusual' : 'typed.rounded');
	}
	if (unusual) return note('warning', 'fields.unusual');
	if (unit !== null && (base !== unit || base !== fieldBase))
		return note('info', 'typed.converted');
	return { value: time, note: null, keep: false };
}

/** The quiet hint under the watchdog's timeout field. */
export function timeoutHint(locale: Locale): FieldNote['values'] {
	return rangeValues(0, TIMEOUT_MAX_SECONDS, TIMEOUT_STEP_SECONDS, 's', locale);
}

/** Seconds in one unit. */
const SECONDS: Readonly<Record<TimeBase, number>> = { ms: 0.001, s: 1, min: 60, h: 3600 };

/**
 * Reads what was typed into the watchdog's timeout field (seconds unless a unit is typed):
 * the tenths of a second to store, on half seconds. A number between half seconds is stored
 * rounded and the note says so; one that would switch the watchdog off (0) although it is
 * not 0 is refused, and so is one the module can't hold. Above the editor's 20 s but within
 * the module's 25,5 s is only a warning: the person chose it.
 */
export function readTimeout(text: string, locale: Locale): FieldReading<number> {
	const range = timeoutHint(locale);
	const parsed = parseDecimal(text, locale);
	if (parsed.kind !== 'number') return unreadable(parsed, range, locale);
	const seconds = Number((parsed.value * SECONDS[parsed.unit ?? 's']).toPrecision(12));
	const refuse = (key: MessageKey, values: Record<string, string> = range) => ({
		value: null,
		note: { severity: 'error' as const, key, values },
		keep: true
	});
	if (seconds < 0) return refuse('fields.negative');
	const tenths = tenthsFromSeconds(seconds);
	if (tenths === 0 && seconds > 0) return refuse('typed.timeout_below_step');
	if (tenths > TIMEOUT_TENTHS_MAX) {
		return refuse('fields.too_large', {
			...range,
			limit: formatDecimal(TIMEOUT_TENTHS_MAX / 10, locale)
		});
	}
	const shown = tenths / 10;
	const values = { ...range, value: formatDecimal(shown, locale) };
	const note = (severity: Severity, key: MessageKey): FieldReading<number> => ({
		value: tenths,
		note: { severity, key, values },
		keep: false
	});
	const unusual = shown > TIMEOUT_MAX_SECONDS;
	if (Math.abs(shown - seconds) >= EPSILON) {
		return note('warning', unusual ? 'typed.timeout_rounded_unusual' : 'typed.timeout_rounded');
	}
	if (unusual) return note('warning', 'fields.unusual');
	if (parsed.unit !== null && parsed.unit !== 's') return note('info', 'typed.converted');
	return { value: tenths, note: null, keep: false };
}
