import { describe, expect, it } from 'vitest';
import { secondsFromTenths, tenthsFromSeconds, toggleOutput, watchdogEnabled } from './watchdog';

describe('timeout in seconds and tenths', () => {
	it.each([
		[1.2, 10],
		[1.3, 15],
		[1.25, 15],
		[1.5, 15],
		[0.2, 0],
		[0.25, 5],
		[0, 0],
		[20, 200],
		[19.8, 200],
		// Not clamped: the field refuses what the module can't hold.
		[25, 250],
		[NaN, 0]
	])('typed %d s stores %d tenths', (seconds, tenths) => {
		expect(tenthsFromSeconds(seconds)).toBe(tenths);
	});

	it.each([
		[10, 1],
		[15, 1.5],
		[200, 20],
		[0, 0]
	])('%d tenths show %d s', (tenths, seconds) => {
		expect(secondsFromTenths(tenths)).toBe(seconds);
	});

	it('gives back every half second unchanged', () => {
		for (let tenths = 0; tenths <= 200; tenths += 5) {
			expect(tenthsFromSeconds(secondsFromTenths(tenths))).toBe(tenths);
		}
	});
});

describe('outputs', () => {
	it('flips one output and keeps the timeout; twice gives the same mask', () => {
		const once = toggleOutput({ timeout_tenths: 15, outputs: 0b1001 }, 3);
		expect(once).toEqual({ timeout_tenths: 15, outputs: 0b0001 });
		expect(toggleOutput(once, 3)).toEqual({ timeout_tenths: 15, outputs: 0b1001 });
	});

	it.each([
		[0, false],
		[5, true]
	])('timeout %d tenths: enabled %s', (timeout_tenths, enabled) => {
		expect(watchdogEnabled({ timeout_tenths, outputs: 1 })).toBe(enabled);
	});
});
