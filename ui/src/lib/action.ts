// The frame around every user action that calls the core.

import { translateError } from './messages';
import { lastError } from './state';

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
		lastError.set(translateError(error));
		return { ok: false };
	} finally {
		setBusy(false);
	}
}
