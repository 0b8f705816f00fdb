import { describe, expect, it } from 'vitest';
import {
	DEFAULT_TIME_VALUE,
	FUNCS,
	TIME_BASES,
	shownValue,
	storedValue,
	timeBaseLimits,
	timesUsed
} from './time';
import type { TimeBase } from './types';

describe('timesUsed', () => {
	it.each([
		['null', false, false],
		['direct', false, false],
		['cross', false, false],
		['anzug', true, false],
		['abfall', true, false],
		['puls', true, false],
		['puls0', true, false],
		['blink', true, true],
		['period', true, true],
		['something-else', false, false]
	])('%s uses t1=%s t2=%s', (func, t1, t2) => {
		expect(timesUsed(func)).toEqual({ t1, t2 });
	});

	it('knows every listed function', () => {
		expect(FUNCS).toHaveLength(9);
		expect(TIME_BASES).toEqual(['ms', 's', 'min', 'h']);
	});
});

describe('shown and stored values', () => {
	it.each<[number, TimeBase, number]>([
		[5, 'ms', 500],
		[1, 'ms', 100],
		[20, 'ms', 2000],
		[0, 'ms', 0],
		[7, 's', 7],
		[180, 'min', 180],
		[100, 'h', 100]
	])('stored %d %s shows %d', (value, base, shown) => {
		expect(shownValue({ value, base })).toBe(shown);
	});

	it.each<[number, TimeBase, number]>([
		[500, 'ms', 5],
		[250, 'ms', 3],
		[249, 'ms', 2],
		[150, 'ms', 2],
		[1050, 'ms', 11],
		[40, 'ms', 0],
		[50, 'ms', 1],
		[0, 'ms', 0],
		[5000, 'ms', 50],
		[12, 's', 12],
		[0.5, 's', 1],
		[2.4, 'h', 2],
		[300, 'min', 300],
		// Negative numbers stay negative, at least one step.
		[-40, 'ms', -1],
		[-250, 'ms', -3],
		[-2, 's', -2],
		[NaN, 'ms', 0],
		[NaN, 'h', 0]
	])('typed %d in %s stores %d', (typed, base, stored) => {
		expect(storedValue(typed, base)).toBe(stored);
	});

	it('snaps a typed "ms" value to whole hundreds when shown again', () => {
		expect(shownValue({ value: storedValue(250, 'ms'), base: 'ms' })).toBe(300);
	});

	it.each(TIME_BASES)('the default value of base %s lies within its limits', (base) => {
		const { min, max, step } = timeBaseLimits[base];
		const shown = shownValue({ value: DEFAULT_TIME_VALUE, base });
		expect(shown).toBe(min);
		expect(shown).toBeLessThanOrEqual(max);
		expect(storedValue(max, base)).toBeLessThanOrEqual(255);
		expect(storedValue(step, base)).toBe(1);
	});
});
