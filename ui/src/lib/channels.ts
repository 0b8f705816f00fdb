// Edits of one channel, as the channel editor makes them. Each returns a new record and leaves
// its argument alone, so the result can go straight into the edited side.

import { copyChannel } from './state/records';
import { DEFAULT_TIME_VALUE, timesUsed } from './time';
import type { Channel, Func, Time, TimeBase } from './types';
import { inputName, invertedInputName } from './ioNames';

export type TimeKey = 't1' | 't2';

/** How an input toggle of a channel card looks. */
export type InputLook = 'off' | 'on' | 'negated';

/**
 * The channel with function `func`. A time the new function uses never starts at 0: it takes
 * the default value in its base. A time it doesn't use goes back to the module's value
 * (`device`), so leaving a function leaves no trace in the unused times.
 */
export function changeFunction(channel: Channel, func: Func, device: Channel | null): Channel {
	const next = copyChannel(channel);
	next.func = func;
	const used = timesUsed(func);
	for (const key of ['t1', 't2'] as const) {
		if (used[key]) {
			if (next[key].value === 0) next[key] = { value: DEFAULT_TIME_VALUE, base: next[key].base };
		} else if (device !== null) {
			next[key] = { ...device[key] };
		}
	}
	return next;
}

/** Input `bit` of a channel: off, on, negated (which also counts as driving), off again. */
export function cycleInput(channel: Channel, bit: number): Channel {
	const mask = 1 << bit;
	const next = copyChannel(channel);
	if (channel.negate & mask) {
		next.inputs ^= mask;
		next.negate ^= mask;
	} else if (channel.inputs & mask) {
		next.negate |= mask;
	} else {
		next.inputs |= mask;
	}
	return next;
}

/** Negated whenever the negate bit is set, whatever the input bit says. */
export function inputLook(channel: Channel, bit: number): InputLook {
	const mask = 1 << bit;
	if (channel.negate & mask) return 'negated';
	return channel.inputs & mask ? 'on' : 'off';
}

/** The toggle's label: the input number, with "¬" before it while negated. */
export function inputLabel(channel: Channel, bit: number): string {
	return channel.negate & (1 << bit) ? invertedInputName(bit) : inputName(bit);
}

/** The channel with one of its times set to `time`, value and base together. */
export function setTime(channel: Channel, key: TimeKey, time: Time): Channel {
	const next = copyChannel(channel);
	next[key] = { value: time.value, base: time.base };
	return next;
}

/** The channel with one of its times in another base, starting again at the default value. */
export function setTimeBase(channel: Channel, key: TimeKey, base: TimeBase): Channel {
	const next = copyChannel(channel);
	next[key] = { value: DEFAULT_TIME_VALUE, base } satisfies Time;
	return next;
}
