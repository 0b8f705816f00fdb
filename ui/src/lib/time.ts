// Channel functions and times: which times a function uses, the limits of each time base and
// the conversion between the value a time stores and the value the user sees and types.
//
// A Time stores a step count: in base "ms" one step is 100 milliseconds, in the other bases
// one second, minute or hour. The user works in the base's own unit, so in base "ms" the
// shown value is the stored one × 100.

import type { Func, Time, TimeBase } from './types';

/** Every channel function, in the order the editors list them. */
export const FUNCS: readonly Func[] = [
	'null',
	'direct',
	'anzug',
	'abfall',
	'blink',
	'period',
	'puls',
	'puls0',
	'cross'
];

/** Every time base, in the order the editors list them. */
export const TIME_BASES: readonly TimeBase[] = ['ms', 's', 'min', 'h'];

/** Stored value of a time that is set afresh: one step of its base (100 ms in base "ms"). */
export const DEFAULT_TIME_VALUE = 1;

export interface TimesUsed {
	t1: boolean;
	t2: boolean;
}

/** Which of the two times a function reads; an unknown function uses neither. */
export function timesUsed(func: string): TimesUsed {
	switch (func) {
		case 'anzug':
		case 'abfall':
		case 'puls':
		case 'puls0':
			return { t1: true, t2: false };
		case 'blink':
		case 'period':
			return { t1: true, t2: true };
		default:
			return { t1: false, t2: false };
	}
}

export interface TimeLimits {
	min: number;
	max: number;
	step: number;
}

/** Range and step of a time's number field, in shown units. */
export const timeBaseLimits: Readonly<Record<TimeBase, Readonly<TimeLimits>>> = {
	ms: { min: 100, max: 2000, step: 100 },
	s: { min: 1, max: 180, step: 1 },
	min: { min: 1, max: 180, step: 1 },
	h: { min: 1, max: 100, step: 1 }
};

/** The value the user sees for a stored time. */
export function shownValue(time: Time): number {
	return time.base === 'ms' ? time.value * 100 : time.value;
}

/**
 * The value to store for a number typed in base `base`: the nearest whole count of the base's
 * steps (halves up), 100 ms in base "ms", one unit in the others. Not clamped; a number that
 * is not finite stores 0.
 *
 * A negative number is at least one step below 0, so that it stays the mistake it is instead
 * of rounding to a harmless-looking 0.
 */
export function storedValue(typed: number, base: TimeBase): number {
	if (!Number.isFinite(typed)) return 0;
	const steps = base === 'ms' ? typed / 100 : typed;
	if (steps < 0) return -Math.max(1, Math.floor(-steps + 0.5));
	return Math.floor(steps + 0.5);
}
