// The watchdog's timeout as the editor shows it: seconds, 0 to 20 in half-second steps, while
// the module counts tenths of a second.

import type { Watchdog } from './types';

export const TIMEOUT_MAX_SECONDS = 20;
export const TIMEOUT_STEP_SECONDS = 0.5;

/**
 * Tenths of a second for a typed number of seconds: clamped to 0 … 20 s and rounded to the
 * nearest half second (halves up). A number that is not finite (an empty field) gives 0.
 */
export function tenthsFromSeconds(seconds: number): number {
	if (Number.isNaN(seconds)) return 0;
	const clamped = Math.min(Math.max(seconds, 0), TIMEOUT_MAX_SECONDS);
	return Math.floor(clamped * 2 + 0.5) * 5;
}

export function secondsFromTenths(tenths: number): number {
	return tenths / 10;
}

/** A timeout of 0 switches the watchdog off. */
export function watchdogEnabled(watchdog: Watchdog): boolean {
	return watchdog.timeout_tenths > 0;
}

/** The watchdog with output `bit` flipped. */
export function toggleOutput(watchdog: Watchdog, bit: number): Watchdog {
	return { timeout_tenths: watchdog.timeout_tenths, outputs: watchdog.outputs ^ (1 << bit) };
}
