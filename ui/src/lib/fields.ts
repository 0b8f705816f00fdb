// What people type into the editors' number fields, read the way they mean it, and what the
// field says about it: the quiet range hint, a warning for a value the module takes but the
// editor doesn't usually offer, or an error for a value the module can't take at all.
//
// Numbers are typed with a decimal point or a decimal comma, whatever the interface language;
// they are shown back with the language's own separator.

import type { Locale, MessageKey } from './messages';
import { shownValue, storedValue, timeBaseLimits } from './time';
import type { TimeBase } from './types';
import { TIMEOUT_MAX_SECONDS, TIMEOUT_STEP_SECONDS, tenthsFromSeconds } from './watchdog';

/** The largest step count a time can hold. */
export const TIME_VALUE_MAX = 255;

export type Parsed = { kind: 'empty' } | { kind: 'malformed' } | { kind: 'number'; value: number };

// Digits with at most one decimal separator, which may also stand first or last ("1," while
// the user is still typing). No exponents, no group separators.
const DECIMAL = /^[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)$/;

/** A typed number, with "." or "," as the decimal separator. */
export function parseDecimal(text: string): Parsed {
	const trimmed = text.trim();
	if (trimmed === '') return { kind: 'empty' };
	if (!DECIMAL.test(trimmed)) return { kind: 'malformed' };
	// "-0" is 0, not a negative number.
	return { kind: 'number', value: Number(trimmed.replace(',', '.')) + 0 };
}

/** A number as the language writes it: "1.5" in English, "1,5" in German. */
export function formatDecimal(value: number, locale: Locale): string {
	const text = String(value);
	return locale === 'de' ? text.replace('.', ',') : text;
}

export type Severity = 'error' | 'warning';

/** What a field says: a catalogue text with its values, already written for the language. */
export interface FieldNote {
	severity: Severity;
	key: MessageKey;
	values: Record<string, string>;
}

export interface FieldReading {
	/** The number the text holds, in the field's unit; null when it holds none. */
	value: number | null;
	/** Null when the value is fine as it is. */
	note: FieldNote | null;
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

/**
 * Reads what was typed into a time field in base `base`. Every number is taken (the channel
 * shows as modified while the user types), but only whole step counts from 0 to 255 can be
 * written; a value the module takes outside the base's usual range is only a warning.
 */
export function readTime(text: string, base: TimeBase, locale: Locale): FieldReading {
	const range = timeHint(base, locale);
	const error = (key: MessageKey, values = range): FieldNote => ({
		severity: 'error',
		key,
		values
	});
	const parsed = parseDecimal(text);
	if (parsed.kind === 'empty') return { value: null, note: error('fields.empty') };
	if (parsed.kind === 'malformed') return { value: null, note: error('fields.not_a_number') };

	const value = parsed.value;
	const stored = storedValue(value, base);
	if (value < 0) return { value, note: error('fields.negative') };
	if (!Number.isInteger(stored)) return { value, note: error('fields.fraction') };
	if (stored > TIME_VALUE_MAX) {
		const limit = formatDecimal(shownValue({ value: TIME_VALUE_MAX, base }), locale);
		return { value, note: error('fields.too_large', { ...range, limit }) };
	}
	const shown = shownValue({ value: stored, base });
	const { min, max } = timeBaseLimits[base];
	if (shown < min || shown > max) {
		return { value, note: { severity: 'warning', key: 'fields.unusual', values: range } };
	}
	return { value, note: null };
}

/** The quiet hint under the watchdog's timeout field. */
export function timeoutHint(locale: Locale): FieldNote['values'] {
	return rangeValues(0, TIMEOUT_MAX_SECONDS, TIMEOUT_STEP_SECONDS, 's', locale);
}

/**
 * Reads what was typed into the watchdog's timeout field, in seconds. Every number gives a
 * timeout the module takes (clamped to 0 … 20 s, on half seconds); a number outside the range
 * says what it becomes.
 */
export function readTimeout(text: string, locale: Locale): FieldReading {
	const range = timeoutHint(locale);
	const parsed = parseDecimal(text);
	if (parsed.kind !== 'number') {
		const key = parsed.kind === 'empty' ? 'fields.empty' : 'fields.not_a_number';
		return { value: null, note: { severity: 'error', key, values: range } };
	}
	const tenths = tenthsFromSeconds(parsed.value);
	if (parsed.value < 0 || parsed.value > TIMEOUT_MAX_SECONDS) {
		const value = formatDecimal(tenths / 10, locale);
		return {
			value: parsed.value,
			note: { severity: 'warning', key: 'fields.clamped', values: { ...range, value } }
		};
	}
	return { value: parsed.value, note: null };
}
