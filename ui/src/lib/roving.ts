// A strip of toggles is one stop in the tab order: the arrow keys move within it, Tab leaves
// it. Only the toggle that last had the focus can take it by Tab ("roving tabindex").

/**
 * Where a key moves the focus in a row of `count` items from item `current`: the index of the
 * item, or null for a key that does not move it (the item handles that one itself). Left and
 * Right wrap around the ends; Home and End go to the first and the last item.
 */
export function rovingTarget(key: string, current: number, count: number): number | null {
	if (count <= 0) return null;
	switch (key) {
		case 'ArrowRight':
			return (current + 1) % count;
		case 'ArrowLeft':
			return (current - 1 + count) % count;
		case 'Home':
			return 0;
		case 'End':
			return count - 1;
		default:
			return null;
	}
}
