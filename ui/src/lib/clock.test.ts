import { afterEach, describe, expect, it } from 'vitest';
import {
	MANUAL_CLOCK_KEY,
	ManualClock,
	clock,
	systemClock,
	useClock,
	useManualClockIfAsked
} from './clock';

afterEach(() => {
	useClock(systemClock);
});

describe('ManualClock', () => {
	it('runs what falls due, in time order, at its own time, and nothing early', () => {
		const manual = new ManualClock();
		const seen: string[] = [];
		manual.setTimeout(() => seen.push(`late@${manual.now}`), 300);
		const every = manual.setInterval(() => seen.push(`tick@${manual.now}`), 100);
		// A timer that a timer sets runs in the same advance when it falls due within it.
		manual.setTimeout(() => {
			seen.push(`first@${manual.now}`);
			manual.setTimeout(() => seen.push(`chained@${manual.now}`), 50);
		}, 100);
		manual.advance(99);
		expect(seen).toEqual([]);
		manual.advance(201);
		expect(seen).toEqual([
			'tick@100',
			'first@100',
			'chained@150',
			'tick@200',
			// Due at the same time: in the order they were set.
			'late@300',
			'tick@300'
		]);
		manual.clearTimeout(every);
		manual.advance(1000);
		expect(seen).toHaveLength(6);
		expect([manual.now, manual.pending]).toEqual([1300, 0]);
	});

	it('a cleared timer never runs, also when cleared by an earlier one in the same advance', () => {
		const manual = new ManualClock();
		const seen: string[] = [];
		const later = manual.setTimeout(() => seen.push('later'), 20);
		manual.setTimeout(() => manual.clearTimeout(later), 10);
		manual.advance(100);
		expect(seen).toEqual([]);
	});
});

describe('clock', () => {
	it('clears a timer on the clock it was set on, after another was put in place', () => {
		const first = new ManualClock();
		const second = new ManualClock();
		useClock(first);
		let ran = false;
		const timer = clock.setTimeout(() => (ran = true), 10);
		useClock(second);
		clock.clear(timer);
		first.advance(100);
		expect(ran).toBe(false);
	});

	it.each([
		['1', true],
		['0', false],
		[null, false]
	])('the manual clock is used when the flag reads %j: %s', (flag, manual) => {
		const scope: Parameters<typeof useManualClockIfAsked>[0] = {
			localStorage: { getItem: (key) => (key === MANUAL_CLOCK_KEY ? flag : null) }
		};
		useManualClockIfAsked(scope);
		expect(scope.__ORLAN_CLOCK__ instanceof ManualClock).toBe(manual);
		let ran = false;
		clock.setTimeout(() => (ran = true), 3000);
		scope.__ORLAN_CLOCK__?.advance(3000);
		expect(ran).toBe(manual);
	});
});
