// The header's actions slot: one holder per layout, filled by the page on screen.

import { getContext, setContext, type Snippet } from 'svelte';

const KEY = Symbol('header-actions');

/** Holds at most one piece of page content (a set of buttons) for the header's right end. */
export class HeaderActionsSlot {
	content = $state<Snippet | null>(null);

	fill(content: Snippet): void {
		this.content = content;
	}

	/** Empties the slot if it still holds `content` (the next page may have filled it already). */
	empty(content: Snippet): void {
		if (this.content === content) this.content = null;
	}
}

/** Creates the slot and hands it down to every component below the caller. */
export function provideHeaderActions(): HeaderActionsSlot {
	return setContext(KEY, new HeaderActionsSlot());
}

export function useHeaderActions(): HeaderActionsSlot {
	const slot = getContext<HeaderActionsSlot | undefined>(KEY);
	if (slot === undefined) throw new Error('HeaderActions used outside the layout');
	return slot;
}
