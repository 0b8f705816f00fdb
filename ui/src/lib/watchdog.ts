// The watchdog's timeout as the editor shows it: seconds, 0 to 20 in half-second steps, while
// the module counts tenths of a second.

import type { Watchdog } from './types';

export const TIMEOUT_MAX_SECONDS = 20;
export const TIMEOUT_STEP_SECONDS = 0.5;

/**
 * Tenths of a second for a number of seconds, on the nearest half second (halves up). Not
 * clamped: the timeout field refuses what the module can't hold. NaN gives 0.
 */
export function tenthsFromSeconds(seconds: number): number {
	if (Number.isNaN(seconds)) return 0;
	return Math.floor(seconds / TIMEOUT_STEP_SECONDS + 0.5) * TIMEOUT_STEP_SECONDS * 10;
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
