// What a channel will do, as a small timing diagram: the signal its inputs give it and the
// output its function makes of it over a short window, with the channel's times marked in the
// editor's units. Pure geometry and words; the TimingDiagram component only draws it.
//
// Which inputs drive a channel, plain or inverted, is the core's reading of its masks; which
// times the function uses is handed in (`timesUsed` on the card, the core's reading in the
// review). A negate bit without its input is not part of the reading, so it is not drawn.
//
// The module acts on one input signal per channel; how several inputs make up that signal is
// the module's own business and not something the interface knows. So the picture draws that
// one signal, labelled with every input in it ("I0, ¬I3"), and never a guess at their logic.
// An inverted input reads as high while the input itself is off, hence "¬I0" over the trace.
//
// The window, per function (t1, t2 the channel's times; "idle" the shortest time in use, so
// that the parts before and after take no more room than the behaviour itself):
// - direct: idle; the signal on for a while and the output with it; idle.
// - turn-on delay: idle; signal on, output t1 later; held for t1; both off together.
// - turn-off delay: idle; signal and output on for t1; signal off, output t1 later.
// - blink: idle; t1 on, t2 off, twice; the signal ends after the second pause.
// - period: idle; on for t1 of every t2, two periods; a t1 of t2 or more is on all period.
// - on-pulse: idle; signal on, output on for t1 and off while the signal holds for another t1.
// - off-pulse: idle; signal on for t1, then off, and the output on for t1 from then.
// - none and remote / cross: a flat output, nothing timed; a function that needs a signal
//   but has no input drawn the same way.
//
// The time axis: linear as long as the longest part of the window is at most BREAK_RATIO
// times the shortest. A longer part (3 h next to 100 ms) is drawn only BREAK_RATIO times as
// wide as the shortest and marked as a break in the axis; its label still gives its real
// length. So every part stays wide enough to see and to label, and a drawing without breaks
// is true to scale. Versions of one channel side by side (before and after a write) share one
// axis, so that the longer time also draws longer. Time labels that would run into each other
// go one row further down.

import { timeWords } from './changes';
import type { Locale, MessageKey, Translate } from './messages';
import type { TimesUsed } from './time';
import { CHANNEL_COUNT, type Channel, type Func, type InputReading, type Time } from './types';
import { inputName, invertedInputName, outputName } from './ioNames';

/** Width of the plot, in the drawing's units; x runs from 0 to this. */
export const TIMING_WIDTH = 200;
/** The widest part is drawn at most this many times as wide as the narrowest. */
export const BREAK_RATIO = 4;
/** Room left and right of the plot, into which a label may reach. */
export const TIMING_MARGIN = 6;
/** Size of the labels' monospace font, and the width of one of its characters. */
export const LABEL_FONT = 10;
const LABEL_CHAR = LABEL_FONT * 0.6;

/** Length of a window part when the channel uses no time at all (direct), in ms. */
const NOMINAL_MS = 1000;

const STEP_MS: Record<Time['base'], number> = { ms: 100, s: 1000, min: 60_000, h: 3_600_000 };

/** A time's length in milliseconds. */
export function timeMs(time: Time): number {
	return time.value * STEP_MS[time.base];
}

/** One stretch of a trace at one level: times in ms from the window's start, x in plot units. */
export interface Level {
	from: number;
	to: number;
	high: boolean;
	x0: number;
	x1: number;
}

export interface Trace {
	/** "I0, ¬I3" for the input signal, "O2" for the output. */
	label: string;
	/** Back to back from x 0 to TIMING_WIDTH; neighbours differ in level. */
	levels: Level[];
}

/** A time of the channel over the part of the window it spans: "500 ms" under the pulse. */
export interface TimeMark {
	key: 't1' | 't2';
	text: string;
	x0: number;
	x1: number;
	/** Centre of the label, kept within the margins. */
	labelX: number;
	/**
	 * 0 for the first row under the output; a mark that would overlap the ones in a row, line
	 * or label, goes one row further down (a period's t2 under its pulse, two short times).
	 */
	row: number;
}

/** One input in the signal that drives a channel. */
export interface DriveInput {
	bit: number;
	negated: boolean;
}

export interface ChannelTiming {
	index: number;
	func: Func;
	/**
	 * timed: the function's behaviour is drawn; idle: the function has none to draw (none,
	 * remote / cross); no_input: it would act on a signal, but no input drives it.
	 */
	kind: 'timed' | 'idle' | 'no_input';
	/** The inputs in the channel's signal, in input order. */
	drive: DriveInput[];
	/** The signal the channel acts on; null when nothing is timed. */
	input: Trace | null;
	output: Trace;
	/** The times the drawing shows, each once, over its first occurrence, in the order drawn. */
	marks: TimeMark[];
	/** Middles of the parts drawn shorter than their length (a break in the axis). */
	breaks: number[];
	/** The channel's times in the editor's units ("500 ms"), for the words. */
	times: { t1: string; t2: string };
}

/** One part of the window: its length, both levels, and which time it stands for. */
interface Part {
	ms: number;
	input: boolean;
	output: boolean;
	/** Marked with a time: the pulse t1, the pause t2. */
	mark?: 't1' | 't2';
	/** The period: t2 spans this part and the one before it. */
	endsPeriod?: boolean;
}

/** The window of a function with an input signal, or null when it has no behaviour to draw. */
function windowOf(func: Func, t1: number, t2: number, idle: number): Part[] | null {
	const part = (ms: number, input: boolean, output: boolean, mark?: 't1' | 't2'): Part => ({
		ms,
		input,
		output,
		...(mark ? { mark } : {})
	});
	const lead = part(idle, false, false);
	switch (func) {
		case 'direct':
			return [lead, part(2 * idle, true, true), lead];
		case 'anzug':
			return [lead, part(t1, true, false, 't1'), part(t1, true, true), lead];
		case 'abfall':
			return [lead, part(t1, true, true), part(t1, false, true, 't1'), lead];
		case 'blink': {
			const cycle = [part(t1, true, true, 't1'), part(t2, true, false, 't2')];
			return [lead, ...cycle, ...cycle.map((p) => ({ ...p, mark: undefined })), lead];
		}
		case 'period': {
			const pulse = Math.min(t1, t2);
			const cycle = [
				part(pulse, true, true, 't1'),
				{ ...part(t2 - pulse, true, false), endsPeriod: true }
			];
			return [
				lead,
				...cycle,
				...cycle.map((p) => ({ ...p, mark: undefined, endsPeriod: false })),
				lead
			];
		}
		case 'puls':
			return [lead, part(t1, true, true, 't1'), part(t1, true, false), lead];
		case 'puls0':
			return [lead, part(t1, true, false), part(t1, false, true, 't1'), lead];
		default:
			return null;
	}
}

/** One unit of the axis, and how many of them the widest window takes. */
interface Scale {
	shortest: number;
	units: number;
}

const unitsOf = (ms: number, shortest: number) =>
	ms > 0 ? Math.min(ms / shortest, BREAK_RATIO) : 0;

/** The scale that fits every window: its unit the shortest part of any of them. */
function scaleOf(windows: readonly (readonly Part[])[]): Scale {
	const shortest = Math.min(...windows.flat().flatMap((p) => (p.ms > 0 ? [p.ms] : [])));
	const units = Math.max(
		...windows.map((parts) => parts.reduce((sum, p) => sum + unitsOf(p.ms, shortest), 0))
	);
	return { shortest, units };
}

/**
 * Widths of the parts on the axis, and which of them are drawn shorter than they are. A
 * window narrower than the scale's widest idles on to the end, to scale.
 */
function axis(
	parts: readonly Part[],
	scale: Scale
): { parts: Part[]; widths: number[]; broken: boolean[] } {
	const units = parts.map((p) => unitsOf(p.ms, scale.shortest));
	const pad = scale.units - units.reduce((a, b) => a + b, 0);
	const padded = parts.map((p, i) =>
		i === parts.length - 1 && pad > 1e-9 ? { ...p, ms: p.ms + pad * scale.shortest } : p
	);
	units[units.length - 1]! += Math.max(0, pad);
	return {
		parts: padded,
		widths: units.map((u) => (u / scale.units) * TIMING_WIDTH),
		broken: parts.map((p) => p.ms / scale.shortest > BREAK_RATIO)
	};
}

/** The levels of one trace over the parts, neighbours of the same level joined. */
function levels(
	parts: readonly Part[],
	edges: readonly { ms: number; x: number }[],
	high: (p: Part) => boolean
): Level[] {
	const out: Level[] = [];
	parts.forEach((p, i) => {
		// A time of 0 is no stretch at all: a pulse of 0 ms is no pulse.
		if (p.ms === 0) return;
		const [start, end] = [edges[i]!, edges[i + 1]!];
		const last = out.at(-1);
		if (last !== undefined && last.high === high(p)) {
			last.to = end.ms;
			last.x1 = end.x;
		} else {
			out.push({ from: start.ms, to: end.ms, high: high(p), x0: start.x, x1: end.x });
		}
	});
	return out;
}

type Span = [number, number];
const apart = ([a, b]: Span, [c, d]: Span) => b <= c || d <= a;

/** Where each mark's label goes, and in which row, so that no two of them collide. */
function place(marks: readonly Omit<TimeMark, 'labelX' | 'row'>[]): TimeMark[] {
	const placed: TimeMark[] = [];
	const labels: Span[] = [];
	for (const mark of marks) {
		const half = (mark.text.length * LABEL_CHAR) / 2;
		const middle = (mark.x0 + mark.x1) / 2;
		const labelX = Math.min(
			Math.max(middle, half + 1 - TIMING_MARGIN),
			TIMING_WIDTH + TIMING_MARGIN - half - 1
		);
		// Lines may touch end to end; labels keep a little room between them.
		const line = (m: { x0: number; x1: number }): Span => [m.x0 + 0.5, m.x1 - 0.5];
		const label: Span = [labelX - half - 1.5, labelX + half + 1.5];
		const fits = (m: TimeMark, i: number) => apart(line(mark), line(m)) && apart(label, labels[i]!);
		let row = 0;
		while (placed.some((m, i) => m.row === row && !fits(m, i))) row++;
		placed.push({ ...mark, labelX, row });
		labels.push(label);
	}
	return placed;
}

const flat = (label: string): Trace => ({
	label,
	levels: [{ from: 0, to: 0, high: false, x0: 0, x1: TIMING_WIDTH }]
});

/** The inputs of a reading, in input order, inverted ones marked. */
export function driveOf(reading: InputReading): DriveInput[] {
	return Array.from({ length: CHANNEL_COUNT }, (_, bit) => bit).flatMap<DriveInput>((bit) =>
		(reading.plain >> bit) & 1
			? [{ bit, negated: false }]
			: (reading.negated >> bit) & 1
				? [{ bit, negated: true }]
				: []
	);
}

/** "I0, ¬I3". */
export function driveLabel(drive: readonly DriveInput[]): string {
	return drive.map((d) => (d.negated ? invertedInputName(d.bit) : inputName(d.bit))).join(', ');
}

/** What a drawing is made from: the channel, the core's reading of its masks, its times in use. */
export interface TimingSource {
	channel: Channel;
	inputs: InputReading;
	used: TimesUsed;
}

/**
 * The timing diagram of channel `index`: `channel` as edited, `inputs` the core's reading of
 * its masks, `used` the times its function uses.
 */
export function channelTiming(
	index: number,
	channel: Channel,
	inputs: InputReading,
	used: TimesUsed,
	locale: Locale
): ChannelTiming {
	return sharedTimings(index, [{ channel, inputs, used }], locale)[0]!;
}

/**
 * Drawings of channel `index` in several versions (before and after a write) on one time
 * axis: the same idle time, the same unit, the same width per unit, so that a longer time
 * draws longer than a shorter one instead of both filling the width alike.
 */
export function sharedTimings(
	index: number,
	sources: readonly TimingSource[],
	locale: Locale
): ChannelTiming[] {
	const times = sources.map(({ channel, used }) => ({
		t1: used.t1 ? timeMs(channel.t1) : 0,
		t2: used.t2 ? timeMs(channel.t2) : 0
	}));
	const inUse = times.flatMap((t, i) =>
		[sources[i]!.used.t1 ? t.t1 : 0, sources[i]!.used.t2 ? t.t2 : 0].filter((ms) => ms > 0)
	);
	const idle = inUse.length > 0 ? Math.min(...inUse) : NOMINAL_MS;
	const windows = sources.map(({ channel }, i) =>
		windowOf(channel.func, times[i]!.t1, times[i]!.t2, idle)
	);
	// Only what is drawn counts for the axis: a function without input draws nothing.
	const drawn = windows.filter(
		(w, i): w is Part[] => w !== null && driveOf(sources[i]!.inputs).length > 0
	);
	const scale = drawn.length > 0 ? scaleOf(drawn) : null;
	return sources.map((source, i) => draw(index, source, windows[i]!, scale, locale));
}

function draw(
	index: number,
	{ channel, inputs }: TimingSource,
	plan: Part[] | null,
	scale: Scale | null,
	locale: Locale
): ChannelTiming {
	const drive = driveOf(inputs);
	const base = {
		index,
		func: channel.func,
		drive,
		times: { t1: timeWords(channel.t1, locale), t2: timeWords(channel.t2, locale) }
	};
	const output = outputName(index);
	if (plan === null || drive.length === 0 || scale === null) {
		return {
			...base,
			kind: plan === null ? 'idle' : 'no_input',
			input: null,
			output: flat(output),
			marks: [],
			breaks: []
		};
	}

	const { parts, widths, broken } = axis(plan, scale);
	const edges = [{ ms: 0, x: 0 }];
	parts.forEach((p, i) => {
		const last = edges.at(-1)!;
		edges.push({
			ms: last.ms + p.ms,
			x: i === parts.length - 1 ? TIMING_WIDTH : last.x + widths[i]!
		});
	});
	const marks: Omit<TimeMark, 'labelX' | 'row'>[] = [];
	parts.forEach((p, i) => {
		if (p.mark)
			marks.push({ key: p.mark, text: base.times[p.mark], x0: edges[i]!.x, x1: edges[i + 1]!.x });
		if (p.endsPeriod)
			marks.push({ key: 't2', text: base.times.t2, x0: edges[i - 1]!.x, x1: edges[i + 1]!.x });
	});
	return {
		...base,
		kind: 'timed',
		input: { label: driveLabel(drive), levels: levels(parts, edges, (p) => p.input) },
		output: { label: output, levels: levels(parts, edges, (p) => p.output) },
		marks: place(marks),
		breaks: parts.flatMap((_, i) => (broken[i] ? [(edges[i]!.x + edges[i + 1]!.x) / 2] : []))
	};
}

/** How the signal of a channel is worded: while it is on, as it comes on, as it goes off. */
function driveWords(drive: readonly DriveInput[], t: Translate) {
	const one = drive.length === 1 ? drive[0]! : null;
	const phrase = (key: 'on' | 'rise' | 'fall') => {
		if (one === null) return t(`timing.signal_${key}` as MessageKey, { inputs: driveLabel(drive) });
		// An inverted input's signal is on while the input is off.
		const flip = { on: 'off', rise: 'fall', fall: 'rise' } as const;
		return t(`timing.input_${one.negated ? flip[key] : key}` as MessageKey, {
			input: inputName(one.bit)
		});
	};
	return { on: phrase('on'), rise: phrase('rise'), fall: phrase('fall') };
}

/**
 * The drawing in words, for screen readers: "Output O2: blinks 500 ms on, 2 s off while input
 * I0 is on."
 */
export function describeTiming(timing: ChannelTiming, t: Translate): string {
	const output = `${t('channels.output')} ${outputName(timing.index)}`;
	const func = t(`channels.func.${timing.func}` as MessageKey);
	if (timing.kind === 'idle') return t('timing.idle', { output, func });
	if (timing.kind === 'no_input') return t('timing.no_input', { output, func });
	const words = driveWords(timing.drive, t);
	return t(`timing.does.${timing.func}` as MessageKey, {
		output,
		t1: timing.times.t1,
		t2: timing.times.t2,
		on: words.on,
		rise: words.rise,
		fall: words.fall
	});
}

/**
 * What a drawing with nothing timed writes over its flat line: the function's name, and why
 * nothing happens when the function would act on a signal but has none. Empty when timed.
 */
export function timingCaption(timing: ChannelTiming, t: Translate): string {
	const func = t(`channels.func.${timing.func}` as MessageKey);
	if (timing.kind === 'idle') return func;
	if (timing.kind === 'no_input') return t('timing.no_input_caption', { func });
	return '';
}
