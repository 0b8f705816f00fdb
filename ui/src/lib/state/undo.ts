// Undo and redo in the editors, from the header's buttons and the keyboard.

import { derived, get, writable } from 'svelte/store';
import { editHistory, type Replay } from './history';
import { editorState, runningAction, showEditorState } from './stores';

/** Undo and redo are on while there is a step to take and no write or flash is running. */
export const historyStatus = derived([editHistory, runningAction], ([status, running]) => ({
	canUndo: status.canUndo && running === null,
	canRedo: status.canRedo && running === null
}));

/**
 * Counts the steps undone and redone. A field showing what the person typed shows the stored
 * value again when it changes.
 */
export const replays = writable(0);

function replay(take: typeof editHistory.undo): Replay | null {
	if (get(runningAction) !== null) return null;
	const result = take.call(editHistory, editorState());
	if (result === null) return null;
	showEditorState(result.state);
	replays.update((n) => n + 1);
	return result;
}

/** Takes back the last edit; what it changed, or null when there was nothing to undo. */
export const undoEdit = (): Replay | null => replay(editHistory.undo);

/** Makes the last undone edit again; null when there was nothing to redo. */
export const redoEdit = (): Replay | null => replay(editHistory.redo);

/** The person left a field or pressed Enter in it: further keys there are a new step. */
export const endTyping = (): void => editHistory.endTyping();

export type HistoryKey = Pick<
	KeyboardEvent,
	'key' | 'code' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'
>;

/**
 * Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. The letter is the one on the key's label
 * (Z and Y swap places on a German keyboard); a layout without Latin letters falls back to the
 * key's place. Ctrl+Alt is AltGr on many keyboards and types a character: no shortcut.
 */
export function historyShortcut(e: HistoryKey): 'undo' | 'redo' | null {
	if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
	const letter = /^[a-z]$/i.test(e.key)
		? e.key.toLowerCase()
		: e.code === 'KeyZ'
			? 'z'
			: e.code === 'KeyY'
				? 'y'
				: null;
	if (letter === 'z') return e.shiftKey ? 'redo' : 'undo';
	if (letter === 'y' && !e.shiftKey) return 'redo';
	return null;
}

/**
 * A text field outside the editors keeps its own text undo (a configuration's name being
 * typed, say); the editors' fields are marked with `data-edit-history`.
 */
export function keepsOwnUndo(target: EventTarget | null): boolean {
	if (!(target instanceof HTMLElement)) return false;
	const text =
		target instanceof HTMLTextAreaElement ||
		(target instanceof HTMLInputElement &&
			!['checkbox', 'radio', 'button'].includes(target.type)) ||
		target.isContentEditable;
	return text && !target.hasAttribute('data-edit-history');
}
