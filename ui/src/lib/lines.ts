// The received-lines log of the monitor.

/** How many received lines the monitor keeps. */
export const MAX_LINES = 500;

/** A new list with `item` at the end, holding at most the last `max` entries. */
export function appendCapped<T>(list: readonly T[], item: T, max: number = MAX_LINES): T[] {
	if (max <= 0) return [];
	const keep = list.length >= max ? list.slice(list.length - max + 1) : list.slice();
	keep.push(item);
	return keep;
}
