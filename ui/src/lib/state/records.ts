// Copies and comparisons of the records the editors work on. These comparisons alone decide
// whether an edited value counts as modified.

import { CHANNEL_COUNT, type Channel, type Time, type Watchdog } from '../types';

function copyTime(time: Time): Time {
	return { value: time.value, base: time.base };
}

/** A new channel record with exactly the five channel fields and new time records. */
export function copyChannel(channel: Channel): Channel {
	return {
		func: channel.func,
		inputs: channel.inputs,
		negate: channel.negate,
		t1: copyTime(channel.t1),
		t2: copyTime(channel.t2)
	};
}

export function copyWatchdog(watchdog: Watchdog): Watchdog {
	return { timeout_tenths: watchdog.timeout_tenths, outputs: watchdog.outputs };
}

/** Both null, or both present and equal in function, masks and both times; other fields don't count. */
export function channelsEqual(a: Channel | null, b: Channel | null): boolean {
	if (a === null || b === null) return a === b;
	return (
		a.func === b.func &&
		a.inputs === b.inputs &&
		a.negate === b.negate &&
		a.t1.value === b.t1.value &&
		a.t1.base === b.t1.base &&
		a.t2.value === b.t2.value &&
		a.t2.base === b.t2.base
	);
}

/** Both null, or both present with the same time-out and output mask. */
export function watchdogsEqual(a: Watchdog | null, b: Watchdog | null): boolean {
	if (a === null || b === null) return a === b;
	return a.timeout_tenths === b.timeout_tenths && a.outputs === b.outputs;
}

/** One null entry per channel. */
export function noChannels(): (Channel | null)[] {
	return Array.from({ length: CHANNEL_COUNT }, () => null);
}
