import { describe, expect, it } from 'vitest';
import { appendCapped, MAX_LINES } from './lines';

describe('appendCapped', () => {
	it('appends in arrival order without touching the old list', () => {
		const before = ['a', 'b'];
		const after = appendCapped(before, 'c');
		expect(after).toEqual(['a', 'b', 'c']);
		expect(before).toEqual(['a', 'b']);
	});

	it('keeps only the newest MAX_LINES entries', () => {
		let list: number[] = [];
		for (let i = 1; i <= MAX_LINES + 7; i++) list = appendCapped(list, i);
		expect(list).toHaveLength(MAX_LINES);
		expect(list[0]).toBe(8);
		expect(list.at(-1)).toBe(MAX_LINES + 7);
	});

	it.each([
		[[1, 2, 3], 4, 3, [2, 3, 4]],
		[[1, 2, 3, 4, 5], 6, 3, [4, 5, 6]],
		[[], 1, 1, [1]],
		[[1], 2, 1, [2]]
	])('%j + %j with max %i → %j', (list, item, max, expected) => {
		expect(appendCapped(list, item, max)).toEqual(expected);
	});
});
