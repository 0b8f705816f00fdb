import { describe, expect, it } from 'vitest';
import { flatten } from './messages/catalogue';
import de from './messages/de';
import en from './messages/en';
import type { Locale, Translate } from './messages';
import { timesUsed } from './time';
import {
	BREAK_RATIO,
	LABEL_FONT,
	TIMING_MARGIN,
	TIMING_WIDTH,
	channelTiming,
	describeTiming,
	sharedTimings,
	timingCaption,
	type Level
} from './timing';
import type { Channel, Func, InputReading, Time } from './types';

/** The real catalogue texts, placeholders filled in plainly. */
function translator(locale: Locale): Translate {
	const texts = flatten(locale === 'de' ? de : en);
	return (key, values = {}) => {
		const text = texts.get(key);
		if (text === undefined) throw new Error(`no text ${key}`);
		return text.replace(/\{(\w+)\}/g, (_, name: string) => String(values[name]));
	};
}

const ms = (shown: number): Time => ({ value: shown / 100, base: 'ms' });
const s = (value: number): Time => ({ value, base: 's' });
const h = (value: number): Time => ({ value, base: 'h' });
const channel = (func: Func, t1: Time = s(0), t2: Time = s(0)): Channel =>
	// The masks don't matter here: the drawing goes by the reading.
	({ func, inputs: 0, negate: 0, t1, t2 });
/** A reading as the core gives it (written out, not worked out here). */
const reading = (plain: number, negated = 0, no_effect = 0): InputReading => ({
	plain,
	negated,
	no_effect
});
const timing = (c: Channel, r: InputReading, locale: Locale = 'en') =>
	channelTiming(2, c, r, timesUsed(c.func), locale);
/** [from, to, high] in ms: what a trace does and when its edges are. */
const steps = (levels: readonly Level[]) => levels.map((l) => [l.from, l.to, l.high]);

type Steps = [number, number, boolean][];
const F = false;
const T = true;

describe('channelTiming', () => {
	it.each<[string, Channel, InputReading, string, Steps, Steps, [string, string][]]>([
		[
			'direct follows its signal',
			channel('direct', h(3), h(3)),
			reading(0b11),
			'I0, I1',
			[
				[0, 1000, F],
				[1000, 3000, T],
				[3000, 4000, F]
			],
			[
				[0, 1000, F],
				[1000, 3000, T],
				[3000, 4000, F]
			],
			[]
		],
		[
			'turn-on delay: on t1 after the signal, off with it; t2 is not used',
			channel('anzug', s(2), h(3)),
			reading(0b1),
			'I0',
			[
				[0, 2000, F],
				[2000, 6000, T],
				[6000, 8000, F]
			],
			[
				[0, 4000, F],
				[4000, 6000, T],
				[6000, 8000, F]
			],
			[['t1', '2 s']]
		],
		[
			'turn-off delay on an inverted input: on with the signal, off t1 after it',
			channel('abfall', s(1)),
			reading(0, 0b10),
			'¬I1',
			[
				[0, 1000, F],
				[1000, 2000, T],
				[2000, 4000, F]
			],
			[
				[0, 1000, F],
				[1000, 3000, T],
				[3000, 4000, F]
			],
			[['t1', '1 s']]
		],
		[
			'blink: t1 on, t2 off while the signal is on',
			channel('blink', ms(500), s(2)),
			reading(0b1),
			'I0',
			[
				[0, 500, F],
				[500, 5500, T],
				[5500, 6000, F]
			],
			[
				[0, 500, F],
				[500, 1000, T],
				[1000, 3000, F],
				[3000, 3500, T],
				[3500, 6000, F]
			],
			[
				['t1', '500 ms'],
				['t2', '2 s']
			]
		],
		[
			'period: on for t1 at the start of every t2',
			channel('period', ms(500), s(2)),
			reading(0b1),
			'I0',
			[
				[0, 500, F],
				[500, 4500, T],
				[4500, 5000, F]
			],
			[
				[0, 500, F],
				[500, 1000, T],
				[1000, 2500, F],
				[2500, 3000, T],
				[3000, 5000, F]
			],
			[
				['t1', '500 ms'],
				['t2', '2 s']
			]
		],
		[
			'period with a pulse as long as the period or longer: on all along',
			channel('period', s(3), s(2)),
			reading(0b1),
			'I0',
			[
				[0, 2000, F],
				[2000, 6000, T],
				[6000, 8000, F]
			],
			[
				[0, 2000, F],
				[2000, 6000, T],
				[6000, 8000, F]
			],
			[
				['t1', '3 s'],
				['t2', '2 s']
			]
		],
		[
			'on-pulse: t1 from the signal coming on, however long it holds',
			channel('puls', s(1)),
			reading(0b1),
			'I0',
			[
				[0, 1000, F],
				[1000, 3000, T],
				[3000, 4000, F]
			],
			[
				[0, 1000, F],
				[1000, 2000, T],
				[2000, 4000, F]
			],
			[['t1', '1 s']]
		],
		[
			'off-pulse: t1 from the signal going off',
			channel('puls0', s(1)),
			reading(0b1),
			'I0',
			[
				[0, 1000, F],
				[1000, 2000, T],
				[2000, 4000, F]
			],
			[
				[0, 2000, F],
				[2000, 3000, T],
				[3000, 4000, F]
			],
			[['t1', '1 s']]
		],
		[
			'blink with a pulse of 0: the output never comes on',
			channel('blink', s(0), s(1)),
			reading(0b1),
			'I0',
			[
				[0, 1000, F],
				[1000, 3000, T],
				[3000, 4000, F]
			],
			[[0, 4000, F]],
			[
				['t1', '0 s'],
				['t2', '1 s']
			]
		]
	])('%s', (_, c, r, label, input, output, marks) => {
		const drawn = timing(c, r);
		expect(drawn.kind).toBe('timed');
		expect(drawn.input?.label).toBe(label);
		expect(drawn.output.label).toBe('O2');
		expect(steps(drawn.input!.levels)).toEqual(input);
		expect(steps(drawn.output.levels)).toEqual(output);
		expect(drawn.marks.map((m) => [m.key, m.text])).toEqual(marks);
	});

	it.each<[string, Channel, InputReading, 'idle' | 'no_input', string]>([
		['none', channel('null', s(1), s(1)), reading(0b1), 'idle', 'None'],
		[
			'remote / cross, even with inputs',
			channel('cross', s(1)),
			reading(0b101),
			'idle',
			'Remote / cross'
		],
		[
			'a delay without input',
			channel('anzug', s(1)),
			reading(0),
			'no_input',
			'Turn-on delay: no input'
		],
		// A negate bit without its input has no effect, so it drives nothing.
		[
			'only a negate bit without effect',
			channel('blink', s(1), s(1)),
			reading(0, 0, 0b1),
			'no_input',
			'Blink (pulse / pause): no input'
		]
	])('%s: a flat output with its caption, and nothing else', (_, c, r, kind, caption) => {
		const drawn = timing(c, r);
		expect(drawn.kind).toBe(kind);
		expect(drawn.input).toBeNull();
		expect(drawn.marks).toEqual([]);
		expect(drawn.output.levels).toEqual([{ from: 0, to: 0, high: false, x0: 0, x1: TIMING_WIDTH }]);
		expect(timingCaption(drawn, translator('en'))).toBe(caption);
	});

	it('draws times of a similar length to scale, without breaks', () => {
		const drawn = timing(channel('blink', ms(500), s(2)), reading(0b1));
		expect(drawn.breaks).toEqual([]);
		const levels = [...drawn.input!.levels, ...drawn.output.levels];
		for (const l of levels) {
			expect(l.x0).toBeCloseTo((l.from / 6000) * TIMING_WIDTH);
			expect(l.x1).toBeCloseTo((l.to / 6000) * TIMING_WIDTH);
		}
		const [t1, t2] = drawn.marks;
		// t1 over the first pulse (500 to 1000 ms), t2 over the first pause (to 3000 ms).
		[t1!.x0, t1!.x1, t2!.x0, t2!.x1].forEach((x, i) =>
			expect(x).toBeCloseTo(([500, 1000, 1000, 3000][i]! / 6000) * TIMING_WIDTH)
		);
	});

	it('keeps 100 ms readable next to 3 h: the long pauses are cut, and marked as cut', () => {
		const drawn = timing(channel('blink', ms(100), h(3)), reading(0b1));
		const [pulse, pause] = drawn.output.levels.slice(1);
		// The edges keep their real times ...
		expect([pulse!.from, pulse!.to, pause!.to]).toEqual([100, 200, 200 + 3 * 3_600_000]);
		// ... while the pause is drawn BREAK_RATIO pulses wide, and both pauses are breaks.
		const width = (l: { x0: number; x1: number }) => l.x1 - l.x0;
		expect(width(pulse!)).toBeCloseTo(TIMING_WIDTH / (4 + 2 * BREAK_RATIO));
		const t2 = drawn.marks.find((m) => m.key === 't2')!;
		expect(width(t2)).toBeCloseTo(BREAK_RATIO * width(pulse!));
		expect(drawn.breaks).toHaveLength(2);
		expect(drawn.breaks[0]).toBeCloseTo((t2.x0 + t2.x1) / 2);
	});

	it.each<[string, Channel, number[]]>([
		['a pulse and its pause side by side', channel('blink', ms(500), s(2)), [0, 0]],
		['a period under its pulse', channel('period', ms(500), s(2)), [0, 1]],
		['two short times whose labels would collide', channel('blink', ms(100), ms(100)), [0, 1]],
		['a pulse beside a cut pause', channel('blink', ms(100), h(3)), [0, 0]]
	])('time labels never collide: %s', (_, c, rows) => {
		const { marks } = timing(c, reading(0b1));
		expect(marks.map((m) => m.row)).toEqual(rows);
		const label = (m: (typeof marks)[number]) => {
			const half = (m.text.length * LABEL_FONT * 0.6) / 2;
			return [m.labelX - half, m.labelX + half] as const;
		};
		for (const m of marks) {
			const [left, right] = label(m);
			expect(left).toBeGreaterThanOrEqual(-TIMING_MARGIN);
			expect(right).toBeLessThanOrEqual(TIMING_WIDTH + TIMING_MARGIN);
			for (const n of marks.filter((n) => n !== m && n.row === m.row)) {
				const [l, r] = label(n);
				expect(r <= left || right <= l).toBe(true);
			}
		}
	});

	it('the period mark spans the pulse and the pause after it', () => {
		const drawn = timing(channel('period', ms(500), s(2)), reading(0b1));
		const [t1, t2] = drawn.marks;
		expect(t1!.x0).toBe(t2!.x0);
		expect(t2!.x1 - t2!.x0).toBeCloseTo(4 * (t1!.x1 - t1!.x0));
	});
});

describe('describeTiming', () => {
	it.each<[string, Locale, Channel, InputReading, string]>([
		[
			'blink on one input',
			'en',
			channel('blink', ms(500), s(2)),
			reading(0b1),
			'Output O2: blinks 500 ms on, 2 s off while input I0 is on.'
		],
		[
			'an inverted input is on while the input is off',
			'en',
			channel('anzug', s(3)),
			reading(0, 0b1),
			'Output O2: on 3 s after input I0 goes off; off when input I0 comes on.'
		],
		[
			'several inputs make one signal',
			'en',
			channel('direct'),
			reading(0b1, 0b1000),
			'Output O2: on while its input signal (I0, ¬I3) is on.'
		],
		['nothing to draw', 'en', channel('null', s(3)), reading(0b1), 'Output O2: None, no timing.'],
		[
			'blink, in German',
			'de',
			channel('blink', ms(500), s(2)),
			reading(0b1),
			'Ausgang O2: blinkt 500 ms ein, 2 s aus, solange Eingang I0 eingeschaltet ist.'
		],
		[
			'turn-off delay on an inverted input, in German',
			'de',
			channel('abfall', s(1)),
			reading(0, 0b10),
			'Ausgang O2: ein, sobald Eingang I1 ausgeschaltet wird; aus 1 s, nachdem Eingang I1 eingeschaltet wird.'
		],
		[
			'period on several inputs, in German',
			'de',
			channel('period', ms(500), s(2)),
			reading(0b11),
			'Ausgang O2: je 2 s für 500 ms ein, solange sein Eingangssignal (I0, I1) anliegt.'
		],
		[
			'no input, in German',
			'de',
			channel('puls0', s(1)),
			reading(0),
			'Ausgang O2: Ausschaltwischer, aber kein Eingang steuert ihn an.'
		]
	])('%s', (_, locale, c, r, text) => {
		expect(describeTiming(timing(c, r, locale), translator(locale))).toBe(text);
	});

	it('has words for every function in both languages', () => {
		const funcs: Func[] = [
			'null',
			'direct',
			'anzug',
			'abfall',
			'blink',
			'period',
			'puls',
			'puls0',
			'cross'
		];
		for (const locale of ['en', 'de'] as const)
			for (const func of funcs)
				for (const r of [reading(0b1), reading(0, 0b1), reading(0b11), reading(0)])
					expect(() =>
						describeTiming(timing(channel(func, s(1), s(2)), r, locale), translator(locale))
					).not.toThrow();
	});
});

describe('sharedTimings', () => {
	const source = (c: Channel, r: InputReading = reading(0b10)) => ({
		channel: c,
		inputs: r,
		used: timesUsed(c.func)
	});
	const rise = (levels: readonly Level[]) => levels.find((l) => l.high)!;

	it('draws before and after on one axis: a longer delay rises later', () => {
		const [before, after] = sharedTimings(
			1,
			[source(channel('anzug', s(3))), source(channel('anzug', s(8)))],
			'en'
		);
		const [was, will] = [rise(before!.output.levels), rise(after!.output.levels)];
		expect([was.from, will.from]).toEqual([6000, 11_000]);
		// One scale for both: the same x per millisecond, and both reach the full width.
		expect(was.x0 / was.from).toBeCloseTo(will.x0 / will.from);
		expect(will.x0).toBeGreaterThan(was.x0);
		expect(before!.output.levels.at(-1)!.x1).toBe(TIMING_WIDTH);
		expect(before!.breaks).toEqual([]);
		// Alone, each fills the width its own way, and the two would look alike.
		const alone = timing(channel('anzug', s(8)), reading(0b10));
		expect(rise(alone.output.levels).x0).toBeCloseTo(TIMING_WIDTH / 2);
	});

	it('a side with nothing to draw leaves the other as it would be alone', () => {
		const blink = channel('blink', ms(500), s(2));
		const [before, after] = sharedTimings(
			2,
			[source(channel('null')), source(blink, reading(0b1))],
			'en'
		);
		expect(before!.kind).toBe('idle');
		expect(after).toEqual(timing(blink, reading(0b1)));
	});
});
