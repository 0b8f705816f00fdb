// The app's keyboard shortcuts, on every page: which key does what, and the list the
// shortcut sheet shows. Undo and redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) have their own rule in
// `state/undo.ts`; the sheet lists them too.

import type { MessageKey } from './messages';
import type { NavEntry } from './navigation';

export type Shortcut =
	| { kind: 'write' }
	| { kind: 'protocol' }
	| { kind: 'help' }
	| { kind: 'sheet' }
	| { kind: 'page'; index: number };

export type ShortcutKey = Pick<
	KeyboardEvent,
	'key' | 'code' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'
>;

/** The letter on the key's label, or from its place where the layout has no Latin letters. */
function letterOf(e: ShortcutKey): string | null {
	if (/^[a-z]$/i.test(e.key)) return e.key.toLowerCase();
	const place = /^Key([A-Z])$/.exec(e.code);
	return place?.[1]?.toLowerCase() ?? null;
}

/**
 * What `e` asks for; null when it is no shortcut. `typing` says the focus is in a text field,
 * where "?" is a character to type. Ctrl+Alt is AltGr on many keyboards: never a shortcut.
 */
export function shortcutOf(e: ShortcutKey, typing: boolean): Shortcut | null {
	const ctrl = e.ctrlKey || e.metaKey;
	if (ctrl && !e.altKey && !e.shiftKey) {
		const letter = letterOf(e);
		if (letter === 's') return { kind: 'write' };
		if (letter === 'p') return { kind: 'protocol' };
		return null;
	}
	if (e.altKey && !ctrl && !e.shiftKey) {
		const digit = /^Digit([1-9])$/.exec(e.code)?.[1] ?? (/^[1-9]$/.test(e.key) ? e.key : null);
		return digit === null ? null : { kind: 'page', index: Number(digit) - 1 };
	}
	if (ctrl || e.altKey) return null;
	if (e.key === 'F1') return { kind: 'help' };
	if (e.key === '?' && !typing) return { kind: 'sheet' };
	return null;
}

/** Whether keys typed at `target` are text: a field, not a button or a checkbox. */
export function isTyping(target: EventTarget | null): boolean {
	if (typeof HTMLElement === 'undefined' || !(target instanceof HTMLElement)) return false;
	if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
	return (
		target instanceof HTMLInputElement &&
		!['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color'].includes(target.type)
	);
}

/** A key as the sheet names it: a modifier in the interface's words, or the key's label. */
export type KeyName = 'ctrl' | 'shift' | 'alt' | string;

/** One line of the shortcut sheet: the keys pressed together, and what they do. */
export interface ShortcutLine {
	keys: KeyName[];
	/** A second combination that does the same, shown after "…" (a range of keys). */
	through?: KeyName[];
	what: MessageKey;
}

/** The sheet's lines, in the order a person looks for them; `pages` are the sidebar's. */
export function shortcutLines(pages: readonly NavEntry[]): ShortcutLine[] {
	return [
		{ keys: ['ctrl', 'S'], what: 'shortcuts.write' },
		{ keys: ['ctrl', 'Z'], what: 'shortcuts.undo' },
		{ keys: ['ctrl', 'shift', 'Z'], what: 'shortcuts.redo' },
		{ keys: ['ctrl', 'P'], what: 'shortcuts.protocol' },
		{ keys: ['alt', '1'], through: ['alt', String(pages.length)], what: 'shortcuts.pages' },
		{ keys: ['F1'], what: 'shortcuts.help' },
		{ keys: ['?'], what: 'shortcuts.sheet' }
	];
}

/** "Ctrl+Shift+Z" (German "Strg+Umschalt+Z"), with `modifier` naming the modifier keys. */
export function keysText(keys: readonly KeyName[], modifier: (key: string) => string): string {
	return keys
		.map((k) => (k === 'ctrl' || k === 'shift' || k === 'alt' ? modifier(k) : k))
		.join('+');
}
