// After a write: ask the module for its settings and compare what it reports with what was
// sent. The module only says what it holds in its reports, so the check sends `query` and waits
// for the reports of every field written; a module that reboots after a channel write may miss
// the first query, so it is asked again until the time is up. What was sent and what came back
// go to the core, which decides what differs and records the check in the service journal.

import { get, writable, type Readable, type Writable } from 'svelte/store';
import { checkWrite, listen, query } from './bridge';
import { connection, editedChannels, editedName, editedWatchdog } from './state/stores';
import { channelsEqual, copyChannel, copyWatchdog, watchdogsEqual } from './state/records';
import { CHANNEL_COUNT, type Change, type Channel, type ConfigSide, type Watchdog } from './types';

/** How long the module has to report back after a write. */
export const VERIFY_MS = 5000;
/** The query is sent again this often while reports are missing. */
export const REQUERY_MS = 1500;

/** A report of the module, as far as the check looks at it. */
export type Report =
	| { kind: 'channel'; index: number; channel: Channel }
	| { kind: 'watchdog'; watchdog: Watchdog }
	| { kind: 'name'; name: string };

export type Verification<T> =
	| { kind: 'checking' }
	| { kind: 'verified' }
	/** The module holds what was sent but did not restart after the reset: it runs the old. */
	| { kind: 'not_restarted' }
	/** The module did not report every written field in time. */
	| { kind: 'silent' }
	/** `changes`: the core's list of what differs, from what was sent to what came back. */
	| { kind: 'mismatch'; sent: T; reported: T; changes: Change[] };

/** Channels by index; null where a channel was not written. */
export type ChannelSet = (Channel | null)[];

/** The channels at `indices` as sent, null elsewhere. */
function sentSide(sent: readonly (Channel | null)[], indices: number[]): ChannelSet {
	return Array.from({ length: CHANNEL_COUNT }, (_, i) =>
		indices.includes(i) ? copyChannel(sent[i]!) : null
	);
}

export interface VerifyDeps {
	query: () => Promise<unknown>;
	/** Calls `on` with every report from now on; returns the way to stop. */
	listen: (on: (report: Report) => void) => () => void;
	/**
	 * Tells the core what was sent and what the module reported (null: nothing in time);
	 * answers the core's change list from one to the other.
	 */
	check: (sent: ConfigSide, reported: ConfigSide | null, restarted: boolean) => Promise<Change[]>;
	timeoutMs?: number;
	requeryMs?: number;
}

/** The module's reports through the core's events. */
export function moduleReports(on: (report: Report) => void): () => void {
	const stops = [
		listen('module://channel', ({ index, channel }) => on({ kind: 'channel', index, channel })),
		listen('module://watchdog', (watchdog) => on({ kind: 'watchdog', watchdog })),
		listen('module://name', (name) => on({ kind: 'name', name }))
	];
	return () => stops.forEach((stop) => stop());
}

export const coreDeps: VerifyDeps = { query, listen: moduleReports, check: checkWrite };

const keyOf = (report: Report) =>
	report.kind === 'channel' ? `channel:${report.index}` : report.kind;

/**
 * Queries until a report for each of `keys` came in (the latest one counts), or the time is
 * up (null). A failing query is not an answer: the deadline decides.
 */
function collect(keys: readonly string[], deps: VerifyDeps): Promise<Map<string, Report> | null> {
	return new Promise((resolve) => {
		const got = new Map<string, Report>();
		if (keys.length === 0) {
			resolve(got);
			return;
		}
		let stopped = false;
		let stop = () => {};
		const finish = (result: Map<string, Report> | null) => {
			if (stopped) return;
			stopped = true;
			stop();
			clearTimeout(deadline);
			clearInterval(again);
			resolve(result);
		};
		const ask = () => void deps.query().catch(() => {});
		// Both timers exist before anything can finish: only they and the reports call it.
		const deadline = setTimeout(() => finish(null), deps.timeoutMs ?? VERIFY_MS);
		const again = setInterval(ask, deps.requeryMs ?? REQUERY_MS);
		stop = deps.listen((report) => {
			const key = keyOf(report);
			if (!keys.includes(key)) return;
			got.set(key, report);
			if (got.size === keys.length) finish(got);
		});
		ask();
	});
}

/**
 * Checks the channels `sent[i]` for which `written[i]` holds. `restarted`: the module
 * announced itself after the reset; a module that holds the values but did not is not
 * verified.
 */
export async function verifyChannels(
	sent: readonly (Channel | null)[],
	written: readonly boolean[],
	deps: VerifyDeps = coreDeps,
	restarted = true
): Promise<Verification<ChannelSet>> {
	const indices = Array.from({ length: CHANNEL_COUNT }, (_, i) => i).filter(
		(i) => written[i] === true && (sent[i] ?? null) !== null
	);
	const reports = await collect(
		indices.map((i) => `channel:${i}`),
		deps
	);
	if (reports === null) {
		const side = { channels: sentSide(sent, indices) };
		await deps.check(side, null, restarted);
		return { kind: 'silent' };
	}
	const reported: ChannelSet = Array.from({ length: CHANNEL_COUNT }, () => null);
	const expected: ChannelSet = Array.from({ length: CHANNEL_COUNT }, () => null);
	for (const i of indices) {
		const report = reports.get(`channel:${i}`);
		if (report?.kind !== 'channel') continue;
		expected[i] = copyChannel(sent[i]!);
		reported[i] = copyChannel(report.channel);
	}
	// The core decides what differs, as it does for the review before the write.
	const changes = await deps.check({ channels: expected }, { channels: reported }, restarted);
	if (changes.length === 0) return { kind: restarted ? 'verified' : 'not_restarted' };
	return { kind: 'mismatch', sent: expected, reported, changes };
}

export async function verifyWatchdog(
	sent: Watchdog,
	deps: VerifyDeps = coreDeps
): Promise<Verification<Watchdog>> {
	const reports = await collect(['watchdog'], deps);
	const report = reports?.get('watchdog');
	if (report?.kind !== 'watchdog') {
		await deps.check({ watchdog: sent }, null, true);
		return { kind: 'silent' };
	}
	const reported = copyWatchdog(report.watchdog);
	const changes = await deps.check({ watchdog: sent }, { watchdog: reported }, true);
	if (changes.length === 0) return { kind: 'verified' };
	return { kind: 'mismatch', sent: copyWatchdog(sent), reported, changes };
}

export async function verifyName(
	sent: string,
	deps: VerifyDeps = coreDeps
): Promise<Verification<string>> {
	const reports = await collect(['name'], deps);
	const report = reports?.get('name');
	if (report?.kind !== 'name') {
		await deps.check({ module_name: sent }, null, true);
		return { kind: 'silent' };
	}
	const changes = await deps.check({ module_name: sent }, { module_name: report.name }, true);
	if (changes.length === 0) return { kind: 'verified' };
	return { kind: 'mismatch', sent, reported: report.name, changes };
}

const SEVERITY: Verification<unknown>['kind'][] = [
	'checking',
	'mismatch',
	'silent',
	'not_restarted',
	'verified'
];

/**
 * The checks of the parts of one write as one outcome: still checking while any part is,
 * otherwise the worst of them, with the differences of every part that reports other values.
 * Null when no part holds a result (any more).
 */
export function jointVerification(
	results: readonly (Verification<unknown> | null)[]
): { verification: Verification<unknown>; changes: Change[] } | null {
	const held = results.filter((r): r is Verification<unknown> => r !== null);
	const worst = SEVERITY.flatMap((kind) => held.filter((r) => r.kind === kind))[0];
	if (worst === undefined) return null;
	const changes = held.flatMap((r) => (r.kind === 'mismatch' ? r.changes : []));
	return { verification: worst, changes };
}

// The outcome of the last write of each kind, shown by its page until the next write starts,
// the user dismisses it or the connection ends.
export const channelVerification = writable<Verification<ChannelSet> | null>(null);
export const watchdogVerification = writable<Verification<Watchdog> | null>(null);
export const nameVerification = writable<Verification<string> | null>(null);

export function clearVerifications(): void {
	channelVerification.set(null);
	watchdogVerification.set(null);
	nameVerification.set(null);
}

// "Written and verified" holds only until the next edit: a change of what the editor holds.
// Reports that only confirm an edit leave it equal, so they don't count.
function clearVerifiedOnEdit<E, T>(
	edited: Readable<E>,
	same: (a: E, b: E) => boolean,
	store: Writable<Verification<T> | null>
): void {
	let last: E | undefined;
	edited.subscribe((now) => {
		const before = last;
		last = now;
		if (before === undefined || same(before, now)) return;
		if (get(store)?.kind === 'verified') store.set(null);
	});
}
clearVerifiedOnEdit(
	editedChannels,
	(a, b) => a.every((c, i) => channelsEqual(c, b[i] ?? null)),
	channelVerification
);
clearVerifiedOnEdit(editedWatchdog, watchdogsEqual, watchdogVerification);
clearVerifiedOnEdit(editedName, (a, b) => a === b, nameVerification);

// A result belongs to the connection it was made on.
connection.subscribe((c) => {
	if (c.status !== 'connected') clearVerifications();
});
