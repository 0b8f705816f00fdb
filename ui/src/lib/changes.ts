// What a write would change on the module, in the words and units the editors show:
// "Output 2 · Function: Blink (pulse / pause) → Direct", "Timeout: 5 s → 1.5 s".
//
// The core decides what differs (`planWrite`); this module only words its facts, so that the
// review before a write, the comparison with a stored configuration and the report of a check
// after a write read alike, in the interface's language.

import { formatDecimal } from './fields';
import type { Locale, MessageKey, Translate } from './messages';
import { shownValue, timeBaseLimits } from './time';
import { CHANNEL_COUNT, type Change, type Func, type InputReading, type Time } from './types';
import { TIMEOUT_MAX_SECONDS, secondsFromTenths } from './watchdog';
import { inputName, invertedInputName, outputName } from './ioNames';

/** One changed field: what it is called, its old value and its new one, as shown. */
export interface ChangeRow {
	/** Which field, e.g. "Output 2 · Inputs". */
	label: string;
	from: string;
	to: string;
	/**
	 * Why the new value deserves a second look (outside the editor's usual range, or a time
	 * of 0); absent when it is an ordinary value.
	 */
	warning?: string;
}

/** The changed fields of one channel. */
export interface ChannelChanges {
	index: number;
	/** "Output 2". */
	title: string;
	rows: ChangeRow[];
}

/** A change list in words: the channels' rows by channel, then the name's and watchdog's. */
export interface PhrasedChanges {
	channels: ChannelChanges[];
	rows: ChangeRow[];
}

/** "Output 2 · Inputs: I0, I1 → I0". */
export function changeText(row: ChangeRow): string {
	return `${row.label}: ${row.from} → ${row.to}`;
}

const bits = Array.from({ length: CHANNEL_COUNT }, (_, i) => i);
const has = (mask: number, bit: number) => ((mask >> bit) & 1) === 1;

/**
 * "I0, ¬I3": the inputs as the module applies them, negated ones marked, followed by the negate
 * bits that stand without their input: "I0 (¬I1 without effect)". `none` when nothing is set.
 */
export function inputsWords(reading: InputReading, t: Translate, none: string): string {
	const used = bits.flatMap((bit) =>
		has(reading.plain, bit)
			? [inputName(bit)]
			: has(reading.negated, bit)
				? [invertedInputName(bit)]
				: []
	);
	const text = used.length === 0 ? none : used.join(', ');
	const stray = bits.filter((bit) => has(reading.no_effect, bit)).map(invertedInputName);
	return stray.length === 0
		? text
		: `${text} (${t('channels.no_effect', { inputs: stray.join(', ') })})`;
}

/** "500 ms", "1,5 s": a time in the unit and the decimals the editor shows it in. */
export function timeWords(time: Time, locale: Locale): string {
	return `${formatDecimal(shownValue(time), locale)} ${time.base}`;
}

/** Why a time the module will use deserves a second look, or undefined. */
function timeWarning(time: Time, t: Translate, locale: Locale): string | undefined {
	if (time.value === 0) return t('review_marks.zero_time');
	const { min, max } = timeBaseLimits[time.base];
	const shown = shownValue(time);
	if (shown >= min && shown <= max) return undefined;
	return t('review_marks.unusual', {
		min: formatDecimal(min, locale),
		max: formatDecimal(max, locale),
		unit: time.base
	});
}

/** Why a watchdog timeout deserves a second look, or undefined; 0 switches it off. */
function timeoutWarning(tenths: number, t: Translate, locale: Locale): string | undefined {
	if (secondsFromTenths(tenths) <= TIMEOUT_MAX_SECONDS) return undefined;
	return t('review_marks.unusual', {
		min: formatDecimal(0, locale),
		max: formatDecimal(TIMEOUT_MAX_SECONDS, locale),
		unit: 's'
	});
}

/** The label a card gives a time of a channel with function `func`. */
function timeLabel(func: Func, key: 't1' | 't2'): MessageKey {
	const twoTimes = func === 'blink' || func === 'period';
	if (key === 't1') return twoTimes ? 'channels.pulse_t1' : 'channels.time';
	return func === 'blink' ? 'channels.pause_t2' : 'channels.period_t2';
}

function outputsWords(mask: number, none: string): string {
	const items = bits.filter((bit) => has(mask, bit)).map(outputName);
	return items.length === 0 ? none : items.join(', ');
}

/** The row's warning field, only when there is one. */
const marked = (warning: string | undefined) => (warning === undefined ? {} : { warning });

/** One change in words: its field's label (without the channel) and both values. */
function words(change: Change, t: Translate, locale: Locale): ChangeRow {
	const missing = '—';
	const none = t('review.none');
	const both = <T>(from: T | null, to: T, say: (value: T) => string) => ({
		from: from === null ? missing : say(from),
		to: say(to)
	});
	switch (change.field) {
		case 'name':
			return { label: t('dashboard.name'), ...both(change.from, change.to, (n) => `"${n}"`) };
		case 'function':
			return {
				label: t('review.function'),
				...both(change.from, change.to, (f) => t(`channels.func.${f}` as MessageKey))
			};
		case 'inputs':
			return {
				label: t('channels.inputs'),
				...both(change.from, change.to, (m) => inputsWords(m.reading, t, none))
			};
		case 't1':
		case 't2':
			return {
				label:
					t(timeLabel(change.function, change.field)) +
					(change.unused ? ` (${t('review.unused')})` : ''),
				...both(change.from, change.to, (time) => timeWords(time, locale)),
				// A time the function doesn't use changes nothing the module does.
				...marked(change.unused ? undefined : timeWarning(change.to, t, locale))
			};
		case 'timeout':
			return {
				label: t('watchdog.timeout'),
				...both(
					change.from,
					change.to,
					(tenths) => `${formatDecimal(secondsFromTenths(tenths), locale)} s`
				),
				...marked(timeoutWarning(change.to, t, locale))
			};
		case 'outputs':
			return {
				label: t('watchdog.assert_outputs'),
				...both(change.from, change.to, (mask) => outputsWords(mask, none))
			};
	}
}

/**
 * The core's change list in words: one entry per channel with changes, in channel order, its
 * rows titled "Output 2 · …"; the name's and the watchdog's rows apart, in the list's order.
 */
export function phraseChanges(
	changes: readonly Change[],
	t: Translate,
	locale: Locale
): PhrasedChanges {
	const channels: ChannelChanges[] = [];
	const rows: ChangeRow[] = [];
	for (const change of changes) {
		const row = words(change, t, locale);
		if (!('channel' in change)) {
			rows.push(row);
			continue;
		}
		const title = `${t('channels.output')} ${outputName(change.channel)}`;
		let entry = channels.find((c) => c.index === change.channel);
		if (entry === undefined) {
			entry = { index: change.channel, title, rows: [] };
			channels.push(entry);
		}
		entry.rows.push({ ...row, label: `${title} · ${row.label}` });
	}
	channels.sort((a, b) => a.index - b.index);
	return { channels, rows };
}

/** Every row of a phrased change list, channels first. */
export function allRows(phrased: PhrasedChanges): ChangeRow[] {
	return [...phrased.channels.flatMap((c) => c.rows), ...phrased.rows];
}
