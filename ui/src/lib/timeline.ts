// The live timeline of the module's inputs and outputs: what the module reported, kept as the
// changes of each mask (a time and the new mask), and the geometry that turns them into one
// SVG path per signal. The component only draws what these functions give.

import { get, type Readable } from 'svelte/store';
import { CHANNEL_COUNT } from './types';
import { inputName, outputName } from './ioNames';

/** How much the timeline shows, in milliseconds: the choices it offers. */
export const WINDOWS_MS = [10_000, 30_000, 60_000, 300_000] as const;
export type WindowMs = (typeof WINDOWS_MS)[number];
export const DEFAULT_WINDOW_MS: WindowMs = 30_000;

/**
 * The changes kept of each mask: five minutes at a hundred changes a second. Older ones go;
 * the oldest kept change still says what the signal was from then on.
 */
export const HISTORY_CAP = 30_000;

/** The mask of a time when nothing was known: before the first report, or no connection. */
export const UNKNOWN = -1;

/** One change of a mask: from `time` (ms since the epoch) on, the mask was `mask`. */
export interface Change {
	time: number;
	/** 0 to 255, or UNKNOWN. */
	mask: number;
}

/** A capped ring of the changes of one mask, oldest first. */
export class ChangeRing {
	readonly cap: number;
	private readonly times: Float64Array;
	private readonly masks: Int16Array;
	private start = 0;
	private count = 0;

	constructor(cap = HISTORY_CAP) {
		this.cap = cap;
		this.times = new Float64Array(cap);
		this.masks = new Int16Array(cap);
	}

	get length(): number {
		return this.count;
	}

	/**
	 * Notes the mask reported at `time`. A report of the mask already held is no change and
	 * keeps nothing; a time before the newest change is taken as that time (the clock may step
	 * back, the order of the reports stands). Returns whether a change was kept.
	 */
	record(time: number, mask: number): boolean {
		if (this.count > 0) {
			const last = this.slot(this.count - 1);
			if (this.masks[last] === mask) return false;
			time = Math.max(time, this.times[last] ?? time);
		}
		let slot: number;
		if (this.count < this.cap) {
			slot = (this.start + this.count) % this.cap;
			this.count++;
		} else {
			slot = this.start;
			this.start = (this.start + 1) % this.cap;
		}
		this.times[slot] = time;
		this.masks[slot] = mask;
		return true;
	}

	timeAt(i: number): number {
		return this.times[this.slot(i)] ?? 0;
	}

	maskAt(i: number): number {
		return this.masks[this.slot(i)] ?? UNKNOWN;
	}

	/** The mask in force at `time`: UNKNOWN before the oldest kept change. */
	maskAtTime(time: number): number {
		const i = this.lastAtOrBefore(time);
		return i < 0 ? UNKNOWN : this.maskAt(i);
	}

	/** The index of the newest change at or before `time`; -1 when there is none. */
	lastAtOrBefore(time: number): number {
		let lo = 0;
		let hi = this.count;
		while (lo < hi) {
			const mid = (lo + hi) >> 1;
			if (this.timeAt(mid) <= time) lo = mid + 1;
			else hi = mid;
		}
		return lo - 1;
	}

	/**
	 * Whether a change was kept after `time`. Without one, the mask was the same from `time`
	 * on, or nothing was known all along.
	 */
	changedAfter(time: number): boolean {
		return this.count > 0 && this.timeAt(this.count - 1) > time;
	}

	/** The changes kept, oldest first (for tests and the export). */
	changes(): Change[] {
		return Array.from({ length: this.count }, (_, i) => ({
			time: this.timeAt(i),
			mask: this.maskAt(i)
		}));
	}

	private slot(i: number): number {
		return (this.start + i) % this.cap;
	}
}

/** What the timeline holds: the changes of the inputs and of the outputs. */
export class TimelineHistory {
	readonly inputs: ChangeRing;
	readonly outputs: ChangeRing;
	/** Counts the changes kept, so that a drawing knows whether it is out of date. */
	version = 0;

	constructor(cap = HISTORY_CAP) {
		this.inputs = new ChangeRing(cap);
		this.outputs = new ChangeRing(cap);
	}

	private readonly listeners = new Set<() => void>();

	/** Notes a report (`mask` null: nothing known any more, as after a disconnect). */
	record(kind: 'inputs' | 'outputs', time: number, mask: number | null): boolean {
		const kept = this[kind].record(time, mask ?? UNKNOWN);
		if (kept) {
			this.version++;
			for (const listener of this.listeners) listener();
		}
		return kept;
	}

	/** Calls `listener` after every kept change; returns the action that stops it. */
	listen(listener: () => void): () => void {
		this.listeners.add(listener);
		return () => this.listeners.delete(listener);
	}
}

/** One report of a mask with the time it came; null: nothing known any more. */
export interface MaskReport {
	kind: 'inputs' | 'outputs';
	time: number;
	mask: number | null;
}

/**
 * Keeps in `history` what the two stores hold now, stamped by `now`, and from then on every
 * report `reports` passes on, with its own time, also the ones that came together in one
 * batch. The stores hold the module's latest reports (null while nothing is known). Returns
 * the action that stops it.
 */
export function recordReports(
	history: TimelineHistory,
	masks: { inputs: Readable<number | null>; outputs: Readable<number | null> },
	reports: (listener: (reports: readonly MaskReport[]) => void) => () => void,
	now: () => number = Date.now
): () => void {
	for (const kind of ['inputs', 'outputs'] as const) history.record(kind, now(), get(masks[kind]));
	return reports((batch) => {
		for (const report of batch) history.record(report.kind, report.time, report.mask);
	});
}

/** The stretch of time a drawing shows, `width` pixels wide, ending at `end`. */
export interface View {
	end: number;
	windowMs: number;
	width: number;
}

/** Milliseconds per pixel of a view. */
export function msPerPixel(view: View): number {
	return view.windowMs / Math.max(1, view.width);
}

/**
 * The view's end moved to a whole pixel: the drawing at `now` is the drawing of this time, so
 * that it changes only when time has moved on by a pixel.
 */
export function pixelEnd(now: number, windowMs: number, width: number): number {
	const step = windowMs / Math.max(1, width);
	return Math.floor(now / step) * step;
}

/** The x of `time` in the view, in pixels from the left edge. */
export function xOf(view: View, time: number): number {
	return view.width - (view.end - time) / msPerPixel(view);
}

/** The time at `x` pixels from the left edge of the view. */
export function timeAtX(view: View, x: number): number {
	return view.end - (view.width - x) * msPerPixel(view);
}

/**
 * One signal's runs inside a view: from `x0` to `x1` the bit was `level`; 'busy' where it
 * changed faster than the view can tell apart (edges a pixel or less apart), so that both
 * levels were held there.
 */
export interface Run {
	x0: number;
	x1: number;
	/** 1 set, 0 clear, null unknown, 'busy' both. */
	level: 0 | 1 | null | 'busy';
}

/**
 * The runs of bit `bit` of `ring` inside `view`: from the state at the left edge to the right
 * edge, with the edges on whole pixels, so that a drawing stands still until time has moved
 * by a pixel. Edges a pixel or less apart make one busy run, however many there are: a pulse
 * shorter than a pixel still shows, and the number of runs stays below the width at any rate
 * of reports.
 */
export function bitRuns(ring: ChangeRing, bit: number, view: View): Run[] {
	const start = view.end - view.windowMs;
	const runs: Run[] = [];
	const first = Math.max(0, ring.lastAtOrBefore(start));
	const levelOf = (mask: number): 0 | 1 | null =>
		mask === UNKNOWN ? null : (mask >> bit) & 1 ? 1 : 0;
	/** Where the run being built starts, and where the last edge was. */
	let x = 0;
	let edge = -Infinity;
	let busyFrom: number | null = null;
	let level: 0 | 1 | null =
		ring.length > 0 && ring.timeAt(first) <= start ? levelOf(ring.maskAt(first)) : null;
	const endBusy = () => {
		if (busyFrom === null) return;
		runs.push({ x0: busyFrom, x1: edge, level: 'busy' });
		x = edge;
		busyFrom = null;
	};
	for (let i = first; i < ring.length; i++) {
		const time = ring.timeAt(i);
		if (time <= start) continue;
		if (time > view.end) break;
		const next = levelOf(ring.maskAt(i));
		if (next === level) continue;
		const at = Math.round(xOf(view, time));
		if (at - edge <= 1) {
			busyFrom ??= edge;
		} else {
			endBusy();
			runs.push({ x0: x, x1: at, level });
			x = at;
		}
		edge = at;
		level = next;
	}
	endBusy();
	runs.push({ x0: x, x1: view.width, level });
	return runs;
}

/**
 * The SVG path of one signal's runs in a row whose top is `top` and whose height is `height`:
 * high at the top, low at the bottom, vertical edges at the changes, a box round a busy run,
 * and a gap where nothing was known. Empty when nothing was known in the whole view.
 */
export function tracePath(runs: readonly Run[], top: number, height: number): string {
	const bottom = top + height;
	const y = (level: 0 | 1) => (level === 1 ? top : bottom);
	let d = '';
	let pen: 0 | 1 | null = null;
	for (const run of runs) {
		if (run.level === 'busy') {
			d += `M${run.x0} ${top}H${run.x1}V${bottom}H${run.x0}Z`;
			pen = null;
			continue;
		}
		if (run.level === null) {
			pen = null;
			continue;
		}
		if (pen === null) d += `M${run.x0} ${y(run.level)}`;
		else if (pen !== run.level) d += `V${y(run.level)}`;
		d += `H${run.x1}`;
		pen = run.level;
	}
	return d;
}

/** The index of the change of `ring` nearest to `time` within `tolerance` ms; -1 for none. */
export function nearestChange(ring: ChangeRing, time: number, tolerance: number): number {
	const before = ring.lastAtOrBefore(time);
	let best = -1;
	let bestDistance = tolerance;
	for (const i of [before, before + 1]) {
		if (i < 0 || i >= ring.length) continue;
		const distance = Math.abs(ring.timeAt(i) - time);
		if (distance <= bestDistance) {
			best = i;
			bestDistance = distance;
		}
	}
	return best;
}

/** A mask as its bits from channel 0 on ("10100000" for 5); "—" when unknown. */
export function bitsText(mask: number): string {
	if (mask === UNKNOWN) return '—';
	return Array.from({ length: CHANNEL_COUNT }, (_, bit) => ((mask >> bit) & 1 ? '1' : '0')).join(
		''
	);
}

/** The local time of day with milliseconds, as the readout shows it: 09:05:03.042. */
export function clockText(time: number): string {
	const date = new Date(time);
	const two = (n: number) => String(n).padStart(2, '0');
	return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}.${String(
		date.getMilliseconds()
	).padStart(3, '0')}`;
}

const bitColumns = (name: (bit: number) => string) =>
	Array.from({ length: CHANNEL_COUNT }, (_, bit) => name(bit));

/** The header row of the export; the columns are named there. */
export const CSV_HEADER = [
	'time_utc_iso8601',
	...bitColumns(inputName),
	...bitColumns(outputName)
].join(',');

/**
 * What the timeline holds as CSV: a header naming the columns, then one row per change of
 * either mask, oldest first, with the time (ISO 8601 in UTC, with milliseconds) and the state
 * of every input and output from then on, 1 set and 0 clear; a mask not known then leaves its
 * eight cells empty. Changes of both masks at the same time make one row. Lines end in CRLF,
 * as CSV has them.
 */
export function csvText(history: TimelineHistory): string {
	const cells = (mask: number) =>
		Array.from({ length: CHANNEL_COUNT }, (_, bit) =>
			mask === UNKNOWN ? '' : String((mask >> bit) & 1)
		);
	const lines = [CSV_HEADER];
	const { inputs, outputs } = history;
	let i = 0;
	let o = 0;
	let inMask = UNKNOWN;
	let outMask = UNKNOWN;
	while (i < inputs.length || o < outputs.length) {
		const ti = i < inputs.length ? inputs.timeAt(i) : Infinity;
		const to = o < outputs.length ? outputs.timeAt(o) : Infinity;
		const time = Math.min(ti, to);
		if (ti === time) inMask = inputs.maskAt(i++);
		if (to === time) outMask = outputs.maskAt(o++);
		lines.push([new Date(time).toISOString(), ...cells(inMask), ...cells(outMask)].join(','));
	}
	return lines.join('\r\n') + '\r\n';
}

/** The file name the export proposes: the time of the export in UTC, as a name can hold it. */
export function exportFileName(time: number): string {
	const stamp = new Date(time).toISOString().slice(0, 19).replaceAll(':', '-');
	return `io-timeline-${stamp}.csv`;
}
