import { describe, expect, it } from 'vitest';
import { changeText, channelChanges, nameChanges, watchdogChanges } from './changes';
import { flatten } from './messages/catalogue';
import de from './messages/de';
import en from './messages/en';
import type { Locale, Translate } from './messages';
import { CHANNEL_COUNT, type Channel, type Func, type Time, type Watchdog } from './types';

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
const ch = (func: Func, inputs = 0, negate = 0, t1 = s(1), t2 = s(1)): Channel => ({
	func,
	inputs,
	negate,
	t1,
	t2
});
/** Eight channels, `changed` placed at their indices, the rest as `base`. */
const eight = (base: Channel, changed: Record<number, Channel | null> = {}) =>
	Array.from({ length: CHANNEL_COUNT }, (_, i) => (i in changed ? changed[i]! : base));

describe('channelChanges', () => {
	const en = translator('en');
	it.each<[string, Channel, Channel, string[]]>([
		[
			'function, in the drop-down words',
			ch('blink', 1, 0, ms(500), s(2)),
			ch('direct', 1, 0, ms(500), s(2)),
			['Output 2 · Function: Blink (pulse / pause) → Direct']
		],
		[
			'inputs as the toggles show them',
			ch('direct', 0b11),
			ch('direct', 0b01),
			['Output 2 · Inputs: I0, I1 → I0']
		],
		[
			'a negated input, also one whose input bit is clear',
			ch('direct', 0b0001),
			ch('direct', 0b0001, 0b1000),
			['Output 2 · Inputs: I0 → I0, ¬I3']
		],
		['no input left', ch('direct', 0b100), ch('direct'), ['Output 2 · Inputs: I2 → none']],
		[
			'time in base ms, in shown units',
			ch('anzug', 1, 0, ms(500)),
			ch('anzug', 1, 0, ms(1500)),
			['Output 2 · Time: 500 ms → 1500 ms']
		],
		[
			'time base change',
			ch('anzug', 1, 0, ms(100)),
			ch('anzug', 1, 0, s(1)),
			['Output 2 · Time: 100 ms → 1 s']
		],
		[
			'blink labels its times pulse and pause',
			ch('blink', 1, 0, s(1), s(2)),
			ch('blink', 1, 0, { value: 3, base: 'min' }, { value: 4, base: 'h' }),
			['Output 2 · Pause (t2): 2 s → 4 h', 'Output 2 · Pulse (t1): 1 s → 3 min']
		],
		[
			'period labels its second time period',
			ch('period', 1, 0, s(1), s(2)),
			ch('period', 1, 0, s(1), s(5)),
			['Output 2 · Period (t2): 2 s → 5 s']
		],
		[
			'a time the new function does not use, but which still differs',
			ch('direct', 1, 0, s(1), s(7)),
			ch('direct', 1, 0, s(1), s(9)),
			['Output 2 · Period (t2) (not used): 7 s → 9 s']
		],
		[
			'several fields of one channel',
			ch('blink', 0b11, 0, ms(500), s(2)),
			ch('direct', 0b01, 0, ms(500), s(2)),
			['Output 2 · Function: Blink (pulse / pause) → Direct', 'Output 2 · Inputs: I0, I1 → I0']
		]
	])('%s', (_, from, to, expected) => {
		const changes = channelChanges(
			eight(ch('null'), { 2: from }),
			eight(ch('null'), { 2: to }),
			en,
			'en'
		);
		expect(changes.flatMap((c) => c.rows.map(changeText)).sort()).toEqual([...expected].sort());
	});

	it('speaks German with the decimal comma', () => {
		const changes = channelChanges(
			eight(ch('null'), { 5: ch('blink', 1, 0b10, ms(500), s(2)) }),
			eight(ch('null'), { 5: ch('puls', 1, 0, ms(1200), s(2)) }),
			translator('de'),
			'de'
		);
		expect(changes.flatMap((c) => c.rows.map(changeText))).toEqual([
			'Ausgang 5 · Funktion: Blinken (Puls / Pause) → Einschaltwischer',
			'Ausgang 5 · Eingänge: I0, ¬I1 → I0',
			'Ausgang 5 · Zeit: 500 ms → 1200 ms'
		]);
	});

	it('lists only the changed channels, in channel order, and none missing on the new side', () => {
		const from = eight(ch('direct', 1), { 1: null });
		const to = eight(ch('direct', 1), {
			6: ch('direct', 2),
			1: ch('direct', 1),
			3: ch('null', 1),
			4: null
		});
		const changes = channelChanges(from, to, en, 'en');
		expect(changes.map((c) => [c.index, c.title])).toEqual([
			[1, 'Output 1'],
			[3, 'Output 3'],
			[6, 'Output 6']
		]);
		// A channel the module has not reported yet shows "—" for what it holds.
		expect(changes[0]!.rows.map(changeText)).toContain('Output 1 · Function: — → Direct');
		expect(channelChanges(to, to, en, 'en')).toEqual([]);
	});
});

describe('watchdogChanges', () => {
	const w = (timeout_tenths: number, outputs: number): Watchdog => ({ timeout_tenths, outputs });
	it.each<[string, Locale, Watchdog | null, Watchdog | null, string[]]>([
		['timeout in seconds', 'en', w(50, 1), w(15, 1), ['Timeout: 5 s → 1.5 s']],
		['German decimal comma', 'de', w(50, 1), w(15, 1), ['Timeout: 5 s → 1,5 s']],
		['outputs', 'en', w(10, 0b1001), w(10, 0b0001), ['Activate outputs: O0, O3 → O0']],
		['outputs emptied, German', 'de', w(10, 1), w(10, 0), ['Ausgänge aktivieren: O0 → keine']],
		['switched off', 'en', w(10, 1), w(0, 1), ['Timeout: 1 s → 0 s']],
		['not reported yet', 'en', null, w(10, 0), ['Timeout: — → 1 s', 'Activate outputs: — → none']],
		['nothing to write', 'en', w(10, 0), null, []],
		['equal', 'en', w(10, 3), w(10, 3), []]
	])('%s', (_, locale, from, to, expected) => {
		expect(watchdogChanges(from, to, translator(locale), locale).map(changeText)).toEqual(expected);
	});
});

describe('nameChanges', () => {
	it('quotes both names so that spaces show, and is empty for equal names', () => {
		const en = translator('en');
		expect(nameChanges('Pump', 'Pump 2 ', en).map(changeText)).toEqual([
			'Name: "Pump" → "Pump 2 "'
		]);
		expect(nameChanges('Pump', 'Pump', en)).toEqual([]);
	});
});
