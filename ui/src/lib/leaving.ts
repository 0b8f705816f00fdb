// Questions before the user loses work: closing the window or disconnecting while edits are
// not written yet, or while a write or a flash is still running.

import { derived, get } from 'svelte/store';
import { closeWindow, guardClose, listen } from './bridge';
import { ask } from './components/Dialog/dialogs';
import { t } from './messages';
import { runningAction, unwrittenEdits } from './state';

export type Leaving = 'close' | 'disconnect';

/** Closing the window now would lose something, so it has to ask first. */
export const closeNeedsQuestion = derived(
	[unwrittenEdits, runningAction],
	([edits, running]) => edits || running !== null
);

/**
 * Asks before closing or disconnecting: first about unwritten edits, then, when a write or a
 * flash is running, whether to leave the module half-written. True when the user agreed to
 * every question asked (also when there was none).
 */
export async function confirmLeaving(leaving: Leaving): Promise<boolean> {
	const text = get(t);
	const close = leaving === 'close';
	const anyway = text(close ? 'questions.close_anyway' : 'questions.disconnect_anyway');
	const cancel = text('questions.cancel');
	if (get(unwrittenEdits)) {
		const agreed = await ask({
			title: text(close ? 'questions.close_title' : 'questions.disconnect_title'),
			message: text(close ? 'questions.close_unwritten' : 'questions.disconnect_unwritten'),
			confirm: anyway,
			cancel,
			losesWork: true
		});
		if (!agreed) return false;
	}
	// Looked at only now: the write may have ended while the first question was open.
	const running = get(runningAction);
	if (running === null) return true;
	return ask({
		title: text('questions.half_written_title'),
		message: text(
			running === 'flash' ? 'questions.half_written_flash' : 'questions.half_written_write'
		),
		confirm: anyway,
		cancel,
		losesWork: true
	});
}

/**
 * Keeps the shell told whether closing the window has to ask, and asks when the user closes it
 * then; closes the window once they agree. Returns the action that stops following.
 */
export function guardWindowClose(): () => void {
	// One event can flip the flag back and forth (a fresh value reaches the device side a moment
	// before the edited side): the shell hears only where it settles.
	let told: boolean | null = null;
	let pending = false;
	const stopGuard = closeNeedsQuestion.subscribe(() => {
		if (pending) return;
		pending = true;
		queueMicrotask(() => {
			pending = false;
			const on = get(closeNeedsQuestion);
			if (on === told) return;
			told = on;
			guardClose(on).catch(() => {});
		});
	});
	let asking = false;
	const stopListening = listen('window://close-requested', () => {
		// A second request while the questions are open changes nothing.
		if (asking) return;
		asking = true;
		confirmLeaving('close')
			.then((agreed) => (agreed ? closeWindow() : undefined))
			.catch(() => {})
			.finally(() => (asking = false));
	});
	return () => {
		stopGuard();
		stopListening();
	};
}
