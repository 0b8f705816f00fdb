import { describe, expect, it } from 'vitest';
import { allRows, changeText, phraseChanges } from './changes';
import { flatten } from './messages/catalogue';
import de from './messages/de';
import en from './messages/en';
import type { Locale, Translate } from './messages';
import type { Change, InputMasks, Time } from './types';

/** The real catalogue texts, placeholders filled in plainly. */
function translator(locale: Locale): Translate {
	const texts = flatten(locale === 'de' ? de : en);
	const fallback = flatten(en);
	return (key, values = {}) =>
		(texts.get(key) ?? fallback.get(key) ?? key).replace(/\{(\w+)\}/g, (_, name: string) =>
			String(values[name])
		);
}

const ms = (shown: number): Time => ({ value: shown / 100, base: 'ms' });
const s = (value: number): Time => ({ value, base: 's' });
/** Both masks with the reading the core gives them (written out, not worked out here). */
const masks = (inputs: number, negate: number, plain: number, negated: number, no_effect = 0) =>
	({ inputs, negate, reading: { plain, negated, no_effect } }) satisfies InputMasks;
const texts = (changes: Change[], locale: Locale = 'en') =>
	allRows(phraseChanges(changes, translator(locale), locale)).map(changeText);

describe('phraseChanges', () => {
	it.each<[string, Change, string]>([
		[
			'function, in the drop-down words',
			{ field: 'function', channel: 2, from: 'blink', to: 'direct' },
			'Output O2 · Function: Blink (pulse / pause) → Direct'
		],
		[
			'inputs as the module applies them',
			{ field: 'inputs', channel: 2, from: masks(3, 0, 3, 0), to: masks(1, 0, 1, 0) },
			'Output O2 · Inputs: I0, I1 → I0'
		],
		[
			'a negated input',
			{ field: 'inputs', channel: 2, from: masks(1, 0, 1, 0), to: masks(9, 8, 1, 8) },
			'Output O2 · Inputs: I0 → I0, ¬I3'
		],
		[
			// One look on the channel card (input I6 negated), two different modules.
			'an input dropped under its negation',
			{ field: 'inputs', channel: 6, from: masks(64, 64, 0, 64), to: masks(0, 64, 0, 0, 64) },
			'Output O6 · Inputs: ¬I6 → none (¬I6 without effect)'
		],
		[
			'the negation of a legacy file: one input, all negate bits',
			{ field: 'inputs', channel: 0, from: masks(1, 0, 1, 0), to: masks(1, 255, 0, 1, 254) },
			'Output O0 · Inputs: I0 → ¬I0 (¬I1, ¬I2, ¬I3, ¬I4, ¬I5, ¬I6, ¬I7 without effect)'
		],
		[
			'time in base ms, in shown units',
			{ field: 't1', channel: 2, from: ms(500), to: ms(1500), function: 'anzug', unused: false },
			'Output O2 · Time: 500 ms → 1500 ms'
		],
		[
			'blink labels its second time the pause',
			{
				field: 't2',
				channel: 2,
				from: s(2),
				to: { value: 4, base: 'h' },
				function: 'blink',
				unused: false
			},
			'Output O2 · Pause (t2): 2 s → 4 h'
		],
		[
			'period labels its first time the pulse',
			{ field: 't1', channel: 2, from: s(2), to: s(5), function: 'period', unused: false },
			'Output O2 · Pulse (t1): 2 s → 5 s'
		],
		[
			'a time the new function does not use',
			{ field: 't2', channel: 2, from: s(7), to: s(9), function: 'direct', unused: true },
			'Output O2 · Period (t2) (not used): 7 s → 9 s'
		],
		[
			'a value the module has not reported yet',
			{ field: 'function', channel: 1, from: null, to: 'direct' },
			'Output O1 · Function: — → Direct'
		],
		['timeout in seconds', { field: 'timeout', from: 50, to: 15 }, 'Timeout: 5 s → 1.5 s'],
		[
			'watchdog outputs',
			{ field: 'outputs', from: 0b1001, to: 0 },
			'Activate outputs: O0, O3 → none'
		],
		[
			'names quoted so that spaces show',
			{ field: 'name', from: 'Pump', to: 'Pump 2 ' },
			'Name: "Pump" → "Pump 2 "'
		]
	])('%s', (_, change, expected) => {
		expect(texts([change])).toEqual([expected]);
	});

	it.each<[string, Change, string | undefined]>([
		[
			'a time of 0',
			{ field: 't1', channel: 2, from: ms(500), to: ms(0), function: 'anzug', unused: false },
			'A time of 0'
		],
		[
			'a time of 0 in another base',
			{ field: 't2', channel: 2, from: s(3), to: s(0), function: 'blink', unused: false },
			'A time of 0'
		],
		[
			'a time above its base’s usual range',
			{ field: 't1', channel: 2, from: ms(500), to: ms(2100), function: 'puls', unused: false },
			'Outside the usual 100–2000\u00a0ms'
		],
		[
			'a time at the edge of the usual range',
			{ field: 't1', channel: 2, from: ms(500), to: ms(2000), function: 'puls', unused: false },
			undefined
		],
		[
			'hours above 100',
			{
				field: 't1',
				channel: 2,
				from: s(3),
				to: { value: 200, base: 'h' },
				function: 'anzug',
				unused: false
			},
			'Outside the usual 1–100\u00a0h'
		],
		[
			'a time the function does not use',
			{ field: 't2', channel: 2, from: s(7), to: s(0), function: 'direct', unused: true },
			undefined
		],
		[
			'a timeout above 20 s',
			{ field: 'timeout', from: 50, to: 210 },
			'Outside the usual 0–20\u00a0s'
		],
		['a timeout of 0 switches the watchdog off', { field: 'timeout', from: 50, to: 0 }, undefined],
		[
			'inputs carry no mark',
			{ field: 'inputs', channel: 2, from: masks(1, 0, 1, 0), to: masks(0, 0, 0, 0) },
			undefined
		]
	])('marks for the review: %s', (_, change, warning) => {
		const [row] = allRows(phraseChanges([change], translator('en'), 'en'));
		expect(row?.warning).toBe(warning);
	});

	it('speaks German with the decimal comma', () => {
		expect(
			texts(
				[
					{ field: 'function', channel: 5, from: 'blink', to: 'puls' },
					{ field: 'inputs', channel: 5, from: masks(1, 2, 1, 0, 2), to: masks(1, 0, 1, 0) },
					{ field: 't1', channel: 5, from: ms(500), to: ms(1200), function: 'puls', unused: false },
					{ field: 'timeout', from: 50, to: 15 },
					{ field: 'outputs', from: 1, to: 0 }
				],
				'de'
			)
		).toEqual([
			'Ausgang O5 · Funktion: Blinken (Puls / Pause) → Einschaltwischer',
			'Ausgang O5 · Eingänge: I0 (¬I1 ohne Wirkung) → I0',
			'Ausgang O5 · Zeit: 500 ms → 1200 ms',
			'Timeout: 5 s → 1,5 s',
			'Ausgänge aktivieren: O0 → keine'
		]);
	});

	it('groups the rows by channel, in channel order, apart from the name and the watchdog', () => {
		const phrased = phraseChanges(
			[
				{ field: 'name', from: 'A', to: 'B' },
				{ field: 'function', channel: 6, from: 'null', to: 'direct' },
				{ field: 'function', channel: 1, from: 'null', to: 'direct' },
				{ field: 't1', channel: 1, from: s(1), to: s(2), function: 'direct', unused: true },
				{ field: 'timeout', from: 10, to: 0 }
			],
			translator('en'),
			'en'
		);
		expect(phrased.channels.map((c) => [c.index, c.title, c.rows.length])).toEqual([
			[1, 'Output O1', 2],
			[6, 'Output O6', 1]
		]);
		expect(phrased.rows.map(changeText)).toEqual(['Name: "A" → "B"', 'Timeout: 1 s → 0 s']);
		expect(phraseChanges([], translator('en'), 'en')).toEqual({ channels: [], rows: [] });
	});
});
