import { describe, expect, it } from 'vitest';
import { rovingTarget } from './roving';

describe('rovingTarget', () => {
	it.each([
		['ArrowRight', 0, 1],
		['ArrowRight', 6, 7],
		['ArrowRight', 7, 0],
		['ArrowLeft', 3, 2],
		['ArrowLeft', 0, 7],
		['Home', 5, 0],
		['End', 2, 7],
		['End', 7, 7]
	])('%s from item %i of eight goes to item %i', (key, from, to) => {
		expect(rovingTarget(key, from, 8)).toBe(to);
	});

	it.each(['Tab', 'Enter', ' ', 'ArrowUp', 'ArrowDown', 'a'])(
		'leaves %j to the toggle and the page',
		(key) => {
			expect(rovingTarget(key, 3, 8)).toBeNull();
		}
	);

	it('moves nowhere in an empty row and stays on a single item', () => {
		expect(rovingTarget('ArrowRight', 0, 0)).toBeNull();
		expect(rovingTarget('ArrowLeft', 0, 1)).toBe(0);
		expect(rovingTarget('End', 0, 1)).toBe(0);
	});
});
