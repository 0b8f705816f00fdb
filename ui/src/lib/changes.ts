// What a write would change on the module, field by field, in the words and units the editors
// show: "Output 2 · Function: Blink (pulse / pause) → Direct", "Timeout: 5 s → 1.5 s".
//
// Pure functions of the two records and the language, so that the review before a write, the
// comparison with a stored configuration and the report of a failed verification read alike.

import { inputLook } from './channels';
import { formatDecimal } from './fields';
import type { Locale, MessageKey, Translate } from './messages';
import { shownValue, timesUsed } from './time';
import { CHANNEL_COUNT, type Channel, type Time, type Watchdog } from './types';
import { secondsFromTenths } from './watchdog';

/** One changed field: what it is called, its old value and its new one, as shown. */
export interface ChangeRow {
	/** Which field, e.g. "Output 2 · Inputs". */
	label: string;
	from: string;
	to: string;
}

/** The changed fields of one channel. */
export interface ChannelChanges {
	index: number;
	/** "Output 2". */
	title: string;
	rows: ChangeRow[];
}

/** "Output 2 · Inputs: I0, I1 → I0". */
export function changeText(row: ChangeRow): string {
	return `${row.label}: ${row.from} → ${row.to}`;
}

const bits = Array.from({ length: CHANNEL_COUNT }, (_, i) => i);

/** The inputs as the card's toggles show them: "I0, ¬I3"; negated whenever the negate bit is set. */
function inputsWords(channel: Channel, none: string): string {
	const items = bits.flatMap((bit) => {
		const look = inputLook(channel, bit);
		return look === 'off' ? [] : [look === 'negated' ? `¬I${bit}` : `I${bit}`];
	});
	return items.length === 0 ? none : items.join(', ');
}

function timeWords(time: Time, locale: Locale): string {
	return `${formatDecimal(shownValue(time), locale)} ${time.base}`;
}

/** The label a card gives the time `key` of a channel with this function. */
function timeLabel(channel: Channel, key: 't1' | 't2'): MessageKey {
	if (key === 't1') return timesUsed(channel.func).t2 ? 'channels.pulse_t1' : 'channels.time';
	return channel.func === 'blink' ? 'channels.pause_t2' : 'channels.period_t2';
}

/**
 * The rows of one channel going from `from` to `to`. A time counts when it differs in value or
 * base; a time the new function does not use says so, since the card hides it.
 */
function channelRows(
	title: string,
	from: Channel | null,
	to: Channel,
	t: Translate,
	locale: Locale
): ChangeRow[] {
	const none = t('review.none');
	const missing = '—';
	const rows: ChangeRow[] = [];
	const row = (field: string, a: string, b: string) => {
		if (a !== b) rows.push({ label: `${title} · ${field}`, from: a, to: b });
	};
	row(
		t('review.function'),
		from === null ? missing : t(`channels.func.${from.func}` as MessageKey),
		t(`channels.func.${to.func}` as MessageKey)
	);
	row(
		t('channels.inputs'),
		from === null ? missing : inputsWords(from, none),
		inputsWords(to, none)
	);
	for (const key of ['t1', 't2'] as const) {
		const a = from === null ? missing : timeWords(from[key], locale);
		const b = timeWords(to[key], locale);
		if (a === b) continue;
		const used = timesUsed(to.func)[key];
		const label = t(timeLabel(to, key)) + (used ? '' : ` (${t('review.unused')})`);
		row(label, a, b);
	}
	return rows;
}

/**
 * The channels whose `to` differs from `from`, in channel order, each with its changed fields.
 * A channel missing on the `to` side has nothing to change.
 */
export function channelChanges(
	from: readonly (Channel | null)[],
	to: readonly (Channel | null)[],
	t: Translate,
	locale: Locale
): ChannelChanges[] {
	const out: ChannelChanges[] = [];
	for (let index = 0; index < CHANNEL_COUNT; index++) {
		const next = to[index] ?? null;
		if (next === null) continue;
		const title = `${t('channels.output')} ${index}`;
		const rows = channelRows(title, from[index] ?? null, next, t, locale);
		if (rows.length > 0) out.push({ index, title, rows });
	}
	return out;
}

function outputsWords(watchdog: Watchdog, none: string): string {
	const items = bits.filter((bit) => watchdog.outputs & (1 << bit)).map((bit) => `O${bit}`);
	return items.length === 0 ? none : items.join(', ');
}

/** The watchdog's changed fields: its timeout in seconds and the outputs it switches on. */
export function watchdogChanges(
	from: Watchdog | null,
	to: Watchdog | null,
	t: Translate,
	locale: Locale
): ChangeRow[] {
	if (to === null) return [];
	const missing = '—';
	const seconds = (w: Watchdog) =>
		`${formatDecimal(secondsFromTenths(w.timeout_tenths), locale)} s`;
	const rows: ChangeRow[] = [];
	const row = (label: string, a: string, b: string) => {
		if (a !== b) rows.push({ label, from: a, to: b });
	};
	row(t('watchdog.timeout'), from === null ? missing : seconds(from), seconds(to));
	const none = t('review.none');
	row(
		t('watchdog.assert_outputs'),
		from === null ? missing : outputsWords(from, none),
		outputsWords(to, none)
	);
	return rows;
}

/** The module name's change, if any; names are shown in quotes so that spaces show. */
export function nameChanges(from: string, to: string, t: Translate): ChangeRow[] {
	return from === to ? [] : [{ label: t('dashboard.name'), from: `"${from}"`, to: `"${to}"` }];
}
