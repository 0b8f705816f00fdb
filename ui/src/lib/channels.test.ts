import { describe, expect, it } from 'vitest';
import {
	changeFunction,
	cycleInput,
	inputLabel,
	inputLook,
	setTime,
	setTimeBase
} from './channels';
import { channelsEqual } from './state/records';
import { channel, ms, s } from './testing/channels';
import type { Func, Time } from './types';

describe('changeFunction', () => {
	const device = channel({ func: 'direct', inputs: 3, t1: ms(0), t2: s(0) });

	it('starts used times at 1 in their base and restores unused ones from the module', () => {
		const blink = changeFunction(device, 'blink', device);
		expect(blink).toEqual(channel({ func: 'blink', inputs: 3, t1: ms(1), t2: s(1) }));

		const back = changeFunction(blink, 'direct', device);
		expect(back).toEqual(device);
		expect(channelsEqual(back, device)).toBe(true);
	});

	it.each<[Func, Time, Time]>([
		// t1 used and non-zero: kept; t2 unused: the module's value.
		['anzug', ms(7), ms(9)],
		['puls0', ms(7), ms(9)],
		// Both used and non-zero: both kept.
		['period', ms(7), s(4)],
		// Neither used: both from the module.
		['cross', ms(2), ms(9)],
		['null', ms(2), ms(9)]
	])('to %s: t1 %j, t2 %j', (func, t1, t2) => {
		const module = channel({ t1: ms(2), t2: ms(9) });
		const edited = channel({ func: 'blink', inputs: 5, negate: 4, t1: ms(7), t2: s(4) });
		expect(changeFunction(edited, func, module)).toEqual({ ...edited, func, t1, t2 });
	});

	it('keeps unused times as they are when the module has not reported the channel', () => {
		const edited = channel({ func: 'blink', t1: s(0), t2: ms(6) });
		expect(changeFunction(edited, 'puls', null)).toEqual({ ...edited, func: 'puls', t1: s(1) });
	});

	it('leaves its arguments and their times untouched', () => {
		const edited = channel({ func: 'direct', t1: ms(0) });
		const next = changeFunction(edited, 'blink', device);
		next.t1.value = 99;
		expect(edited.t1.value).toBe(0);
		const restored = changeFunction(next, 'direct', device);
		restored.t2.value = 99;
		expect(device.t2.value).toBe(0);
	});
});

describe('input toggle', () => {
	// inputs, negate before → after one click on input 3, and the look after it.
	it.each([
		[0b0000, 0b0000, 0b1000, 0b0000, 'on'],
		[0b1000, 0b0000, 0b1000, 0b1000, 'negated'],
		[0b1000, 0b1000, 0b0000, 0b0000, 'off'],
		// Only the negate bit set (the module may report that): one click makes it plain on.
		[0b0000, 0b1000, 0b1000, 0b0000, 'on'],
		// Other inputs are left as they are.
		[0b0101, 0b0001, 0b1101, 0b0001, 'on']
	])('inputs %i negate %i → inputs %i negate %i (%s)', (i0, n0, i1, n1, look) => {
		const next = cycleInput(channel({ inputs: i0, negate: n0 }), 3);
		expect([next.inputs, next.negate]).toEqual([i1, n1]);
		expect(inputLook(next, 3)).toBe(look);
	});

	it('comes back to off after three clicks', () => {
		let c = channel({ inputs: 0b10, negate: 0 });
		for (let n = 0; n < 3; n++) c = cycleInput(c, 7);
		expect(c).toEqual(channel({ inputs: 0b10, negate: 0 }));
	});

	it.each([
		[0b1, 0b0, 'on', 'I0'],
		[0b0, 0b0, 'off', 'I0'],
		[0b1, 0b1, 'negated', '¬I0'],
		[0b0, 0b1, 'negated', '¬I0']
	])('inputs %i negate %i look %s, label %s', (inputs, negate, look, label) => {
		const c = channel({ inputs, negate });
		expect(inputLook(c, 0)).toBe(look);
		expect(inputLabel(c, 0)).toBe(label);
	});
});

describe('time edits', () => {
	it('sets value and base of one time together and leaves the other time alone', () => {
		const edited = channel({ func: 'blink', t1: ms(5), t2: s(8) });
		expect(setTime(edited, 't1', s(90))).toEqual({ ...edited, t1: s(90) });
		expect(setTime(edited, 't2', ms(15))).toEqual({ ...edited, t2: ms(15) });
	});

	it.each([
		['t1', 'ms'],
		['t1', 's'],
		['t2', 'min'],
		['t2', 'h']
	] as const)('a new base for %s (%s) starts again at 1', (key, base) => {
		const edited = channel({ func: 'blink', t1: ms(5), t2: s(40) });
		const next = setTimeBase(edited, key, base);
		expect(next[key]).toEqual({ value: 1, base });
		expect(next[key === 't1' ? 't2' : 't1']).toEqual(edited[key === 't1' ? 't2' : 't1']);
	});
});
