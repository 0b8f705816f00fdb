// The frame around every user action that calls the core.

import { isWireError } from './bridge';
import { translateError } from './messages';
import { lastError, showError, type ErrorEnd, type Phrase } from './state';

/** Codes of failures that only the lack of a connection causes. */
const WITHOUT_CONNECTION = new Set(['not_connected']);
/** Codes of failures about the module connected at the time: its firmware, a write, its name. */
const OF_THE_MODULE = new Set([
	'read_failed',
	'write_failed',
	'module_name_not_storable',
	'module_name_too_long'
]);

/** When a failure stops being true: a connection made, or the connection's end. */
export function errorEnd(error: unknown): ErrorEnd | null {
	if (!isWireError(error)) return null;
	if (WITHOUT_CONNECTION.has(error.code)) return 'connect';
	if (OF_THE_MODULE.has(error.code) || error.code.startsWith('flash_')) return 'disconnect';
	return null;
}

/** A failure with its own way into words, and what ends its truth. */
export class BoundFailure {
	constructor(
		readonly say: Phrase,
		readonly end: ErrorEnd | null
	) {}
}

/** Shows the translated `error` in the notice, for as long as it is true. */
export function showFailure(error: unknown): void {
	if (error instanceof BoundFailure) showError(error.say, error.end);
	else showError(() => translateError(error), errorEnd(error));
}

/** How a user action ended: with its value, or failed (its error is in the notice). */
export type ActionOutcome<T> = { ok: true; value: T } | { ok: false };

/**
 * Runs one user action: sets the busy flag, clears the error notice, awaits `action` and, when
 * it fails, shows its translated error in the notice. The busy flag is cleared in every case.
 * Resolves to the action's value, or to a failure; never rejects.
 */
export async function runAction<T>(
	setBusy: (busy: boolean) => void,
	action: () => Promise<T>
): Promise<ActionOutcome<T>> {
	setBusy(true);
	lastError.set(null);
	try {
		return { ok: true, value: await action() };
	} catch (error) {
		showFailure(error);
		return { ok: false };
	} finally {
		setBusy(false);
	}
}
