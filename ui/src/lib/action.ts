// The frame around every user action that calls the core.

import { translateError } from './messages';
import { lastError } from './state';

/**
 * Runs one user action: sets the busy flag, clears the error notice, awaits `action` and, when
 * it fails, shows its translated error in the notice. The busy flag is cleared in every case.
 * Resolves to whether the action succeeded; never rejects.
 */
export async function runAction(
	setBusy: (busy: boolean) => void,
	action: () => Promise<unknown>
): Promise<boolean> {
	setBusy(true);
	lastError.set(null);
	try {
		await action();
		return true;
	} catch (error) {
		lastError.set(translateError(error));
		return false;
	} finally {
		setBusy(false);
	}
}
