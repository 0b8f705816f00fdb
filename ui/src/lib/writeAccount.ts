// What became of a write that did not run to its end: which channels the module took, which
// went out without a word back and which never left, and whether the module restarted; for a
// write of a whole configuration also what became of its name and watchdog lines.
//
// The core says what it sent only through its progress events: "writing i" comes before
// channel i's line, so the line went out once any later step follows (or the write ended
// well); the line whose step came last before a failure is the one that failed. The module
// confirms a channel by reporting it back, and its restart by announcing itself (an identity
// report) after the reset.

import { writable } from 'svelte/store';
import { listen } from './bridge';
import { outputName } from './ioNames';
import type { Locale, Translate } from './messages';
import { channelsEqual, watchdogsEqual } from './state/records';
import { droppedEdits } from './state/kept';
import type { Channel, Watchdog, WriteProgress } from './types';

/** One line of a write: the module reported it back, it went out unanswered, or it never left. */
export type LineFate = 'written' | 'unconfirmed' | 'not_written';

/**
 * The reset after a channel write: the module announced itself again; the reset went out and
 * the connection ended before it could; the module stayed silent though it stayed connected;
 * or the reset never left.
 */
export type RestartFate = 'restarted' | 'unconfirmed' | 'ignored' | 'not_sent';

export type WriteAccount =
	| {
			what: 'channels';
			channels: { index: number; fate: LineFate }[];
			restart: RestartFate;
	  }
	| { what: 'watchdog' | 'name'; fate: LineFate }
	| {
			/** A whole configuration in one go: the name, the watchdog, then the channels. */
			what: 'config';
			/** Null where the write did not include the name or the watchdog. */
			name: LineFate | null;
			watchdog: LineFate | null;
			channels: { index: number; fate: LineFate }[];
			/** Null when no channel was to be written, so no reset was due either. */
			restart: RestartFate | null;
	  };

/** The account of the last write that did not run to its end, until dealt with. */
export const writeAccount = writable<WriteAccount | null>(null);

// Edits that went to another module take their account with them.
droppedEdits.subscribe((port) => {
	if (port !== null) writeAccount.set(null);
});

/** What came from the core and the module while a channel write ran, in order. */
export type WriteEvent =
	| { kind: 'progress'; progress: WriteProgress }
	| { kind: 'channel'; index: number; channel: Channel }
	| { kind: 'identity' }
	| { kind: 'name'; name: string }
	| { kind: 'watchdog'; watchdog: Watchdog };

/**
 * The account of a channel write of the channels `sent[i]` where `written[i]`, from what
 * came while it ran; `ended` says whether the core's write call returned or failed.
 */
export function accountOfChannelWrite(
	sent: readonly (Channel | null)[],
	written: readonly boolean[],
	events: readonly WriteEvent[],
	ended: 'ok' | 'failed'
): { channels: { index: number; fate: LineFate }[]; restart: RestartFate } {
	const steps = events.flatMap((e, at) => (e.kind === 'progress' ? [{ at, p: e.progress }] : []));
	const stepOf = (index: number) =>
		steps.find((s) => s.p.kind === 'writing' && s.p.index === index);
	const channels = written.flatMap((w, index) => {
		if (!w) return [];
		const step = stepOf(index);
		if (step === undefined) return [{ index, fate: 'not_written' as LineFate }];
		const confirmed = events.some(
			(e, at) =>
				at > step.at &&
				e.kind === 'channel' &&
				e.index === index &&
				channelsEqual(e.channel, sent[index] ?? null)
		);
		const wentOut = ended === 'ok' || steps.some((s) => s.at > step.at);
		const fate: LineFate = confirmed ? 'written' : wentOut ? 'unconfirmed' : 'not_written';
		return [{ index, fate }];
	});
	const reboot = steps.find((s) => s.p.kind === 'rebooting');
	const announced =
		reboot !== undefined && events.some((e, at) => at > reboot.at && e.kind === 'identity');
	// The reset line is the last one: it went out only when the write call returned.
	const restart: RestartFate = announced
		? 'restarted'
		: reboot !== undefined && ended === 'ok'
			? 'unconfirmed'
			: 'not_sent';
	return { channels, restart };
}

/** How a step of a write ended: its command returned, failed, or was never reached. */
export type StepEnd = 'ok' | 'failed' | 'not_sent';

/** The steps of a write of a whole configuration; null where a part was not to be written. */
export interface ConfigWriteSteps {
	name: { sent: string; ended: StepEnd } | null;
	watchdog: { sent: Watchdog; ended: StepEnd } | null;
	channels: {
		sent: readonly (Channel | null)[];
		written: readonly boolean[];
		ended: StepEnd;
	} | null;
}

/**
 * The account of a write of a whole configuration, from what came while it ran. The module
 * answers a name or watchdog line with its report: one that holds what was sent confirms it
 * (before the write the module held another value, or the part would not be written).
 */
export function accountOfConfigWrite(
	steps: ConfigWriteSteps,
	events: readonly WriteEvent[]
): Extract<WriteAccount, { what: 'config' }> {
	const fate = (reported: boolean, ended: StepEnd): LineFate =>
		reported ? 'written' : ended === 'ok' ? 'unconfirmed' : 'not_written';
	const { name, watchdog, channels } = steps;
	const lines =
		channels === null
			? null
			: accountOfChannelWrite(
					channels.sent,
					channels.written,
					events,
					channels.ended === 'ok' ? 'ok' : 'failed'
				);
	return {
		what: 'config',
		name:
			name === null
				? null
				: fate(
						events.some((e) => e.kind === 'name' && e.name === name.sent),
						name.ended
					),
		watchdog:
			watchdog === null
				? null
				: fate(
						events.some((e) => e.kind === 'watchdog' && watchdogsEqual(e.watchdog, watchdog.sent)),
						watchdog.ended
					),
		channels: lines?.channels ?? [],
		restart: lines?.restart ?? null
	};
}

/** True when the account has something to tell: a line or the reset that did not arrive. */
export function leftUndone(account: WriteAccount): boolean {
	if ('fate' in account) return account.fate !== 'written';
	const restart = account.restart ?? 'restarted';
	const settings = account.what === 'config' ? [account.name, account.watchdog] : [];
	return (
		restart !== 'restarted' ||
		settings.some((fate) => fate !== null && fate !== 'written') ||
		account.channels.some((c) => c.fate !== 'written')
	);
}

/**
 * Follows a channel write from now on: what the core sends and the module reports (its
 * channels, and its name and watchdog for a write that includes them). `announced` waits up to
 * `ms` for the module to announce itself after the reset (true at once if it has).
 */
export function followChannelWrite(): {
	events: WriteEvent[];
	announced: (ms: number) => Promise<boolean>;
	stop: () => void;
} {
	const events: WriteEvent[] = [];
	let rebooted = false;
	let seen = false;
	const waiting = new Set<() => void>();
	const stops = [
		listen('module://write-progress', (progress) => {
			events.push({ kind: 'progress', progress });
			if (progress.kind === 'rebooting') rebooted = true;
		}),
		listen('module://channel', ({ index, channel }) =>
			events.push({ kind: 'channel', index, channel })
		),
		listen('module://name', (name) => events.push({ kind: 'name', name })),
		listen('module://watchdog', (watchdog) => events.push({ kind: 'watchdog', watchdog })),
		listen('module://identity', () => {
			events.push({ kind: 'identity' });
			if (!rebooted) return;
			seen = true;
			waiting.forEach((wake) => wake());
		})
	];
	const announced = (ms: number) =>
		seen
			? Promise.resolve(true)
			: new Promise<boolean>((resolve) => {
					const wake = () => {
						clearTimeout(timer);
						waiting.delete(wake);
						resolve(seen);
					};
					const timer = setTimeout(wake, ms);
					waiting.add(wake);
				});
	return { events, announced, stop: () => stops.forEach((stop) => stop()) };
}

/** Outputs as the person reads them: runs of neighbours joined by a dash, "O1–O3, O5 and O7". */
export function outputList(indices: readonly number[], locale: Locale): string {
	const runs: string[] = [];
	const sorted = [...indices].sort((a, b) => a - b);
	for (let i = 0; i < sorted.length;) {
		let j = i;
		while (j + 1 < sorted.length && sorted[j + 1] === sorted[j]! + 1) j += 1;
		const first = outputName(sorted[i]!);
		runs.push(j === i ? first : `${first}–${outputName(sorted[j]!)}`);
		i = j + 1;
	}
	return new Intl.ListFormat(locale, { style: 'long', type: 'conjunction' }).format(runs);
}

const LINE_KEYS = {
	written: 'write_account.outputs_written',
	unconfirmed: 'write_account.outputs_unconfirmed',
	not_written: 'write_account.outputs_not_written'
} as const;

const RESTART_KEYS = {
	restarted: 'write_account.restarted',
	unconfirmed: 'write_account.restart_unconfirmed',
	ignored: 'write_account.restart_ignored',
	not_sent: 'write_account.restart_not_sent'
} as const;

const SINGLE_KEYS = {
	watchdog: {
		written: 'write_account.watchdog_written',
		unconfirmed: 'write_account.watchdog_unconfirmed',
		not_written: 'write_account.watchdog_not_written'
	},
	name: {
		written: 'write_account.name_written',
		unconfirmed: 'write_account.name_unconfirmed',
		not_written: 'write_account.name_not_written'
	}
} as const;

/** The name's and the watchdog's line within a longer account, as a part of its sentence. */
const PART_KEYS = {
	name: {
		written: 'write_account.name_part_written',
		unconfirmed: 'write_account.name_part_unconfirmed',
		not_written: 'write_account.name_part_not_written'
	},
	watchdog: {
		written: 'write_account.watchdog_part_written',
		unconfirmed: 'write_account.watchdog_part_unconfirmed',
		not_written: 'write_account.watchdog_part_not_written'
	}
} as const;

/**
 * The account in one sentence: the name and the watchdog, then per group of channels what
 * became of it, then the reset.
 */
export function describeAccount(account: WriteAccount, tr: Translate, locale: Locale): string {
	if ('fate' in account) return tr(SINGLE_KEYS[account.what][account.fate]);
	const settings =
		account.what === 'config'
			? (['name', 'watchdog'] as const).flatMap((part) => {
					const fate = account[part];
					return fate === null ? [] : [tr(PART_KEYS[part][fate])];
				})
			: [];
	const groups = (['written', 'unconfirmed', 'not_written'] as const).flatMap((fate) => {
		const indices = account.channels.filter((c) => c.fate === fate).map((c) => c.index);
		if (indices.length === 0) return [];
		return [tr(LINE_KEYS[fate], { count: indices.length, list: outputList(indices, locale) })];
	});
	const restart = account.restart === null ? '' : tr(RESTART_KEYS[account.restart]);
	const text = [[...settings, ...groups].join(', '), restart]
		.filter((part) => part !== '')
		.join('; ');
	return `${text.charAt(0).toLocaleUpperCase(locale)}${text.slice(1)}.`;
}
