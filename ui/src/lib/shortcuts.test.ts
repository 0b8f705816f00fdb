import { describe, expect, it } from 'vitest';
import { shortcutOf, type ShortcutKey } from './shortcuts';

const key = (k: Partial<ShortcutKey>): ShortcutKey => ({
	key: '',
	code: '',
	ctrlKey: false,
	metaKey: false,
	shiftKey: false,
	altKey: false,
	...k
});

describe('shortcutOf', () => {
	it.each([
		['Ctrl+S', key({ key: 's', code: 'KeyS', ctrlKey: true }), false, { kind: 'write' }],
		['Ctrl+S in a field', key({ key: 's', code: 'KeyS', ctrlKey: true }), true, { kind: 'write' }],
		['Ctrl+P', key({ key: 'p', code: 'KeyP', ctrlKey: true }), false, { kind: 'protocol' }],
		[
			'Ctrl+P, Cyrillic layout',
			key({ key: 'з', code: 'KeyP', ctrlKey: true }),
			false,
			{ kind: 'protocol' }
		],
		['F1', key({ key: 'F1', code: 'F1' }), true, { kind: 'help' }],
		['?', key({ key: '?', code: 'Minus', shiftKey: true }), false, { kind: 'sheet' }],
		['? typed into a field', key({ key: '?', shiftKey: true }), true, null],
		['Alt+1', key({ key: '1', code: 'Digit1', altKey: true }), false, { kind: 'page', index: 0 }],
		['Alt+6', key({ key: '6', code: 'Digit6', altKey: true }), true, { kind: 'page', index: 5 }],
		[
			'Alt+6, AZERTY',
			key({ key: '-', code: 'Digit6', altKey: true }),
			false,
			{ kind: 'page', index: 5 }
		],
		['Alt+0', key({ key: '0', code: 'Digit0', altKey: true }), false, null],
		[
			'AltGr+S (Ctrl+Alt)',
			key({ key: 's', code: 'KeyS', ctrlKey: true, altKey: true }),
			false,
			null
		],
		['Ctrl+Shift+S', key({ key: 'S', code: 'KeyS', ctrlKey: true, shiftKey: true }), false, null],
		['Ctrl+Z is undo, not ours', key({ key: 'z', code: 'KeyZ', ctrlKey: true }), false, null],
		['a plain s', key({ key: 's', code: 'KeyS' }), false, null]
	])('%s', (_what, e, typing, expected) => {
		expect(shortcutOf(e, typing)).toEqual(expected);
	});
});
