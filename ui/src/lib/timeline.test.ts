import { describe, expect, it } from 'vitest';
import {
	bitRuns,
	bitsText,
	ChangeRing,
	clockText,
	CSV_HEADER,
	csvText,
	exportFileName,
	HISTORY_CAP,
	nearestChange,
	pixelEnd,
	recordReports,
	timeAtX,
	TimelineHistory,
	tracePath,
	UNKNOWN,
	xOf,
	type MaskReport,
	type View
} from './timeline';

const T0 = Date.UTC(2027, 0, 4, 9, 0, 0);

function ring(changes: [number, number][], cap = HISTORY_CAP): ChangeRing {
	const r = new ChangeRing(cap);
	for (const [time, mask] of changes) r.record(T0 + time, mask);
	return r;
}

const rel = (r: ChangeRing) => r.changes().map((c) => [c.time - T0, c.mask]);

describe('the ring of changes', () => {
	it.each([
		{
			what: 'a report of the mask already held is no change',
			reports: [
				[0, 5],
				[10, 5],
				[20, 6],
				[30, 6],
				[40, 5]
			] as [number, number][],
			cap: 10,
			kept: [
				[0, 5],
				[20, 6],
				[40, 5]
			]
		},
		{
			what: 'past the cap the oldest changes go, in order',
			reports: [
				[0, 1],
				[10, 2],
				[20, 3],
				[30, 4],
				[40, 5]
			] as [number, number][],
			cap: 3,
			kept: [
				[20, 3],
				[30, 4],
				[40, 5]
			]
		},
		{
			what: 'the ring wraps more than once and stays in order',
			reports: Array.from({ length: 11 }, (_, i) => [i * 10, i + 1]) as [number, number][],
			cap: 4,
			kept: [
				[70, 8],
				[80, 9],
				[90, 10],
				[100, 11]
			]
		},
		{
			what: 'a clock that steps back does not reorder the changes',
			reports: [
				[100, 1],
				[50, 2],
				[120, 3]
			] as [number, number][],
			cap: 10,
			kept: [
				[100, 1],
				[100, 2],
				[120, 3]
			]
		},
		{
			what: 'unknown (no connection) is a state of its own',
			reports: [
				[0, 3],
				[10, UNKNOWN],
				[20, UNKNOWN],
				[30, 3]
			] as [number, number][],
			cap: 10,
			kept: [
				[0, 3],
				[10, UNKNOWN],
				[30, 3]
			]
		}
	])('$what', ({ reports, cap, kept }) => {
		expect(rel(ring(reports, cap))).toEqual(kept);
	});

	it('finds the mask in force at a time across the wrap', () => {
		const r = ring(
			Array.from({ length: 9 }, (_, i) => [i * 10, i + 1]),
			5
		);
		// Kept: 40→5, 50→6, 60→7, 70→8, 80→9.
		expect([0, 39, 40, 41, 59, 60, 80, 1000].map((t) => r.maskAtTime(T0 + t))).toEqual([
			UNKNOWN,
			UNKNOWN,
			5,
			5,
			6,
			7,
			9,
			9
		]);
	});

	it('tells whether a change came after a time, also after a wrap and a report of nothing known', () => {
		expect(new ChangeRing(4).changedAfter(T0)).toBe(false);
		const r = ring(
			[
				[0, 1],
				[10, 2],
				[20, 2],
				[30, 3],
				[40, 4],
				[50, UNKNOWN]
			],
			3
		);
		// Kept: 30→3, 40→4, 50→UNKNOWN; the repeated 2 at 20 is no change.
		expect([0, 29, 49, 50, 1000].map((t) => r.changedAfter(T0 + t))).toEqual([
			true,
			true,
			true,
			false,
			false
		]);
	});

	it('holds five minutes at a hundred changes a second, and no more', () => {
		const history = new TimelineHistory();
		for (let i = 0; i < 2 * HISTORY_CAP + 7; i++) history.record('inputs', T0 + i * 10, i % 2);
		expect(history.inputs.length).toBe(HISTORY_CAP);
		expect(history.inputs.timeAt(0)).toBe(T0 + (HISTORY_CAP + 7) * 10);
		expect(history.outputs.length).toBe(0);
	});

	it('counts the kept changes only, so a drawing knows when it is out of date', () => {
		const history = new TimelineHistory();
		history.record('inputs', T0, 1);
		history.record('inputs', T0 + 1, 1);
		history.record('outputs', T0 + 2, null);
		history.record('outputs', T0 + 3, null);
		history.record('outputs', T0 + 4, 0);
		expect(history.version).toBe(3);
	});
});

describe('the geometry of a view', () => {
	// 10 s over 100 px: 100 ms a pixel, ending 10 s after T0.
	const view: View = { end: T0 + 10_000, windowMs: 10_000, width: 100 };

	it('maps times and pixels both ways', () => {
		expect([T0, T0 + 5_000, T0 + 10_000].map((t) => xOf(view, t))).toEqual([0, 50, 100]);
		expect(timeAtX(view, 25)).toBe(T0 + 2_500);
	});

	it('moves the end of a view only by whole pixels', () => {
		expect(pixelEnd(T0 + 10_049, 10_000, 100)).toBe(T0 + 10_000);
		expect(pixelEnd(T0 + 10_100, 10_000, 100)).toBe(T0 + 10_100);
	});

	it.each([
		{
			what: 'nothing reported: no trace',
			changes: [],
			bit: 0,
			path: ''
		},
		{
			what: 'reported before the view: one level all along',
			changes: [[-5_000, 1]],
			bit: 0,
			path: 'M0 0H100'
		},
		{
			what: 'the first report inside the view: the trace starts there',
			changes: [[3_000, 0]],
			bit: 0,
			path: 'M30 10H100'
		},
		{
			what: 'a rise and a fall of bit 2; changes of other bits do not break its line',
			changes: [
				[-1, 0],
				[2_000, 4],
				[4_000, 5],
				[6_000, 1]
			],
			bit: 2,
			path: 'M0 10H20V0H60V10H100'
		},
		{
			what: 'a pulse shorter than a pixel still shows, as a line across the row',
			changes: [
				[-1, 0],
				[5_010, 1],
				[5_030, 0]
			],
			bit: 0,
			path: 'M0 10H50M50 0H50V10H50ZM50 10H100'
		},
		{
			what: 'edges a pixel or less apart make one box, however many there are',
			changes: [
				[-1, 0],
				[2_000, 1],
				...Array.from({ length: 31 }, (_, i) => [5_001 + i * 50, i % 2]),
				[9_000, 1]
			],
			bit: 0,
			path: 'M0 10H20V0H50M50 0H65V10H50ZM65 10H90V0H100'
		},
		{
			what: 'a lost connection leaves a gap until the next report',
			changes: [
				[-1, 1],
				[3_000, UNKNOWN],
				[7_000, 0]
			],
			bit: 0,
			path: 'M0 0H30M70 10H100'
		},
		{
			what: 'changes after the end of a paused view are not drawn',
			changes: [
				[-1, 0],
				[9_000, 1],
				[12_000, 0]
			],
			bit: 0,
			path: 'M0 10H90V0H100'
		}
	] as { what: string; changes: [number, number][]; bit: number; path: string }[])(
		'$what',
		({ changes, bit, path }) => {
			// Rows 10 px high with their top at 0.
			expect(tracePath(bitRuns(ring(changes), bit, view), 0, 10)).toBe(path);
		}
	);

	it('keeps the path within the width at a hundred changes a second', () => {
		const r = ring(Array.from({ length: HISTORY_CAP }, (_, i) => [i * 10, i % 256]));
		const wide: View = { end: T0 + HISTORY_CAP * 10, windowMs: 300_000, width: 600 };
		for (let bit = 0; bit < 8; bit++) {
			expect(bitRuns(r, bit, wide).length).toBeLessThanOrEqual(wide.width);
		}
	});

	it('finds the change nearest to the pointer within the tolerance', () => {
		const r = ring([
			[1_000, 1],
			[2_000, 3],
			[2_300, 2]
		]);
		expect([1_900, 2_140, 2_160, 2_600, 5_000].map((t) => nearestChange(r, T0 + t, 150))).toEqual([
			1, 1, 2, -1, -1
		]);
	});
});

describe('texts', () => {
	it.each([
		[0, '00000000'],
		[5, '10100000'],
		[0x80, '00000001'],
		[UNKNOWN, '—']
	])('the bits of %i read %s', (mask, text) => {
		expect(bitsText(mask)).toBe(text);
	});

	it('shows the local time of day with milliseconds', () => {
		expect(clockText(new Date(2027, 0, 4, 9, 5, 3, 42).getTime())).toBe('09:05:03.042');
	});

	it('names the export after the time, without characters a file name cannot hold', () => {
		expect(exportFileName(T0 + 1_234)).toBe('io-timeline-2027-01-04T09-00-01.csv');
	});
});

describe('the export', () => {
	const header = CSV_HEADER;

	it('names its columns in the header', () => {
		expect(header).toBe('time_utc_iso8601,I0,I1,I2,I3,I4,I5,I6,I7,O0,O1,O2,O3,O4,O5,O6,O7');
	});

	it.each([
		{ what: 'nothing held: the header alone', inputs: [], outputs: [], rows: [] },
		{
			what: 'both masks in time order, each row the full state from then on',
			inputs: [
				[0, 5],
				[250, 0]
			],
			outputs: [[100, 0x41]],
			rows: [
				'2027-01-04T09:00:00.000Z,1,0,1,0,0,0,0,0,,,,,,,,',
				'2027-01-04T09:00:00.100Z,1,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0',
				'2027-01-04T09:00:00.250Z,0,0,0,0,0,0,0,0,1,0,0,0,0,0,1,0'
			]
		},
		{
			what: 'changes of both at the same time make one row; unknown leaves cells empty',
			inputs: [
				[0, 0xff],
				[1_000, UNKNOWN]
			],
			outputs: [
				[0, 0x80],
				[1_000, UNKNOWN]
			],
			rows: [
				'2027-01-04T09:00:00.000Z,1,1,1,1,1,1,1,1,0,0,0,0,0,0,0,1',
				'2027-01-04T09:00:01.000Z,,,,,,,,,,,,,,,,'
			]
		}
	] as { what: string; inputs: [number, number][]; outputs: [number, number][]; rows: string[] }[])(
		'$what',
		({ inputs, outputs, rows }) => {
			const history = new TimelineHistory();
			for (const [t, m] of inputs) history.record('inputs', T0 + t, m === UNKNOWN ? null : m);
			for (const [t, m] of outputs) history.record('outputs', T0 + t, m === UNKNOWN ? null : m);
			expect(csvText(history)).toBe([header, ...rows].map((l) => l + '\r\n').join(''));
		}
	);
});

describe('recording the live reports', () => {
	it('notes what the stores hold, then each report with its own time, until told to stop', async () => {
		const { writable } = await import('svelte/store');
		const inputs = writable<number | null>(null);
		const outputs = writable<number | null>(0);
		const listeners = new Set<(reports: readonly MaskReport[]) => void>();
		const feed = (listener: (reports: readonly MaskReport[]) => void) => {
			listeners.add(listener);
			return () => listeners.delete(listener);
		};
		const send = (...reports: MaskReport[]) => listeners.forEach((l) => l(reports));
		const history = new TimelineHistory();
		let heard = 0;
		history.listen(() => heard++);
		const stop = recordReports(history, { inputs, outputs }, feed, () => T0);
		// A pulse shorter than a frame comes in one batch and keeps both its edges.
		send(
			{ kind: 'inputs', time: T0 + 100, mask: 5 },
			{ kind: 'inputs', time: T0 + 104, mask: 4 },
			{ kind: 'inputs', time: T0 + 108, mask: 5 }
		);
		send({ kind: 'inputs', time: T0 + 200, mask: 5 }, { kind: 'outputs', time: T0 + 200, mask: 1 });
		send({ kind: 'inputs', time: T0 + 300, mask: null });
		stop();
		send({ kind: 'inputs', time: T0 + 400, mask: 7 });
		expect(rel(history.inputs)).toEqual([
			[0, UNKNOWN],
			[100, 5],
			[104, 4],
			[108, 5],
			[300, UNKNOWN]
		]);
		expect(rel(history.outputs)).toEqual([
			[0, 0],
			[200, 1]
		]);
		expect(heard).toBe(7);
	});
});
