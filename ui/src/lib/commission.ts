// A commissioning run: one stored configuration written to one module after another. Each
// module the technician connects is read, reviewed, written in one go and checked; the run keeps
// a row per module with what became of it, and goes on with the next one whatever happened.
//
// The run belongs to the interface, not to the page that started it: it goes on, and its table
// stays, while other pages are open.

import { get, writable } from 'svelte/store';
import { ask } from './components/Dialog/dialogs';
import { serialText } from './display';
import { locale, t, type Locale, type Translate } from './messages';
import {
	applyConfigToEditor,
	channelWriteRunning,
	connection,
	copyChannel,
	copyWatchdog,
	deviceChannels,
	deviceWatchdog,
	editorState,
	module,
	showEditorState,
	watchdogWriteRunning,
	type ModuleRecord
} from './state';
import type { Change, StoredConfig } from './types';
import {
	channelVerification,
	jointVerification,
	nameVerification,
	watchdogVerification,
	type Verification
} from './verify';
import { describeAccount, writeAccount, type WriteAccount } from './writeAccount';
import { writeInOneGo, type OneGo, type WholeConfig, type WrittenParts } from './writes';

/** What became of one module of the run. */
export type RunResult =
	/** Written and every part checked. */
	| { kind: 'verified' }
	/** It held the configuration already: nothing was written, and that is as good as verified. */
	| { kind: 'already' }
	/** The technician cancelled the review: nothing was written. */
	| { kind: 'skipped' }
	/** The write did not start: another write ran, or the change list failed. */
	| { kind: 'not_started' }
	/** Everything was sent, but the check did not confirm it. */
	| { kind: 'not_verified'; check: 'silent' | 'not_restarted' | 'mismatch'; changes: Change[] }
	/** Everything was sent, then the connection ended before the check could tell. */
	| { kind: 'unchecked' }
	/** The write stopped part-way; `account` says what arrived (null when nothing is left undone). */
	| { kind: 'unfinished'; account: WriteAccount | null };

export interface RunRow {
	/** The module's place in the run, from 1. */
	n: number;
	serial: number[];
	model: string;
	name: string;
	result: RunResult;
	/** When it was done, in ms since the epoch. */
	time: number;
}

/** Where the run stands with the module at hand. */
export type RunPhase = 'waiting' | 'reading' | 'asking_again' | 'review' | 'writing' | 'checking';

/** What the run said last about a module it finished with. */
export type RunLast =
	| { kind: 'row'; n: number }
	/** The same module again; the technician chose not to write it twice. */
	| { kind: 'not_again'; n: number }
	| null;

export interface CommissionRun {
	/** The stored configuration's name. */
	config: string;
	wanted: WholeConfig;
	started: number;
	phase: RunPhase;
	rows: RunRow[];
	last: RunLast;
	/** How many rows the last export held; the run is exported while that is all of them. */
	exportedRows: number;
}

export const commissionRun = writable<CommissionRun | null>(null);

/** A result that counts the module as done: it holds the configuration. */
export function isGood(result: RunResult): boolean {
	return result.kind === 'verified' || result.kind === 'already';
}

/** Whether ending the run would lose rows that were never exported. */
export function unexported(run: CommissionRun): boolean {
	return run.rows.length > run.exportedRows;
}

const sameSerial = (a: readonly number[], b: readonly number[]) =>
	a.length === b.length && a.every((byte, i) => byte === b[i]);

/**
 * The row of the run in which this module was done already (it holds the configuration since),
 * or undefined. A module that failed before is no such row: writing it again is what it needs.
 */
export function doneBefore(rows: readonly RunRow[], serial: readonly number[]): RunRow | undefined {
	return [...rows].reverse().find((row) => isGood(row.result) && sameSerial(row.serial, serial));
}

/**
 * The module's identity and every setting have come in: it can be compared with the
 * configuration. The serial number counts once it is more than the identity's zeros.
 */
export function moduleRead(
	mod: ModuleRecord | null,
	channels: readonly unknown[],
	watchdog: unknown
): boolean {
	return (
		mod !== null &&
		mod.model !== undefined &&
		mod.name !== undefined &&
		mod.serial !== undefined &&
		mod.serial.some((b) => b !== 0) &&
		watchdog !== null &&
		channels.every((c) => c !== null)
	);
}

/**
 * What a write in one go came to, as the run records it. `checks` are the outcomes of the
 * checks that followed, `account` what an unfinished write left.
 */
export function resultOf(
	outcome: OneGo,
	checks: {
		name: Verification<unknown> | null;
		watchdog: Verification<unknown> | null;
		channels: Verification<unknown> | null;
	},
	account: WriteAccount | null
): RunResult {
	if (outcome === null) return { kind: 'not_started' };
	switch (outcome.kind) {
		case 'same':
			return { kind: 'already' };
		case 'cancelled':
			return { kind: 'skipped' };
		case 'unfinished':
			return { kind: 'unfinished', account };
		case 'written': {
			const parts: WrittenParts = outcome.parts;
			const joint = jointVerification([
				parts.name ? checks.name : null,
				parts.watchdog ? checks.watchdog : null,
				parts.channels ? checks.channels : null
			]);
			// A check's outcome is dropped when the connection ends before it.
			if (joint === null || joint.verification.kind === 'checking') return { kind: 'unchecked' };
			const { kind } = joint.verification;
			if (kind === 'verified') return { kind: 'verified' };
			return { kind: 'not_verified', check: kind, changes: joint.changes };
		}
	}
}

/** The configuration as the write in one go takes it. */
export function wantedOf(config: StoredConfig): WholeConfig {
	return {
		name: config.module_name,
		channels: config.channels.map(copyChannel),
		watchdog: copyWatchdog(config.watchdog)
	};
}

const CSV_COLUMNS = ['n', 'serial', 'model', 'name', 'result', 'time'] as const;

function csvCell(text: string): string {
	return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

/**
 * The run's table as CSV: one line per module with its place, serial number, model, name, the
 * result's code and the time (ISO 8601, UTC), so that other programs can read it in any
 * language.
 */
export function runCsv(rows: readonly RunRow[]): string {
	const lines = [CSV_COLUMNS.join(',')];
	for (const row of rows) {
		lines.push(
			[
				String(row.n),
				serialText(row.serial),
				row.model,
				row.name,
				row.result.kind,
				new Date(row.time).toISOString()
			]
				.map(csvCell)
				.join(',')
		);
	}
	return `${lines.join('\n')}\n`;
}

/**
 * What the run says of a module in its row: the words of the write's own notices where it
 * went wrong, so that they say the same.
 */
export function describeResult(result: RunResult, tr: Translate, locale: Locale): string {
	switch (result.kind) {
		case 'verified':
			return tr('commission.result_verified');
		case 'already':
			return tr('commission.result_already');
		case 'skipped':
			return tr('commission.result_skipped');
		case 'not_started':
			return tr('commission.result_not_started');
		case 'unchecked':
			return tr('commission.result_unchecked');
		case 'not_verified':
			return tr(`review.${result.check}`);
		case 'unfinished':
			return result.account === null
				? tr('write_account.title')
				: describeAccount(result.account, tr, locale);
	}
}

/** The file name the export proposes: the configuration's name and the run's start. */
export function runFileName(run: Pick<CommissionRun, 'config' | 'started'>): string {
	const stamp = new Date(run.started).toISOString().slice(0, 16).replaceAll(':', '-');
	const config = run.config.replace(/[^A-Za-z0-9._-]+/g, '_');
	return `commissioning-${config}-${stamp}.csv`;
}

/** The time of day of a row, as the run's texts name it ("10:42"). */
export function timeOfDay(ms: number, locale: string): string {
	return new Date(ms).toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });
}

function update(change: (run: CommissionRun) => Partial<CommissionRun>): void {
	commissionRun.update((run) => (run === null ? null : { ...run, ...change(run) }));
}

const setPhase = (phase: RunPhase) => update(() => ({ phase }));

/** Ends the watch of the run that is going on; null while none is. */
let stopWatching: (() => void) | null = null;

/**
 * Starts a run of `config` (stored as `name`). A module connected now is the first one. Nothing
 * happens while a run is going on.
 */
export function startRun(name: string, config: StoredConfig, now = Date.now()): void {
	if (get(commissionRun) !== null) return;
	commissionRun.set({
		config: name,
		wanted: wantedOf(config),
		started: now,
		phase: 'waiting',
		rows: [],
		last: null,
		exportedRows: 0
	});
	stopWatching = watch();
}

/** Ends the run and forgets its table; a module being written is written to its end. */
export function endRun(): void {
	stopWatching?.();
	stopWatching = null;
	commissionRun.set(null);
}

/** Notes that the table as it stands now went into a file. */
export function noteExported(rows: number): void {
	update(() => ({ exportedRows: rows }));
}

/**
 * Follows the connection and the module's reports: every new connection is one module, taken
 * once its identity and settings are in.
 */
function watch(): () => void {
	// Counts the connections made while the run goes on; each is taken once.
	let connections = 0;
	let taken = -1;
	let wasConnected = false;
	let working = false;
	let ended = false;

	function look() {
		if (ended || working || get(commissionRun) === null) return;
		if (get(connection).status !== 'connected') {
			// The module went before it was read: the run waits for the next one.
			if (get(commissionRun)?.phase === 'reading') setPhase('waiting');
			return;
		}
		if (taken === connections) return;
		if (!moduleRead(get(module), get(deviceChannels), get(deviceWatchdog))) {
			if (get(commissionRun)?.phase !== 'reading') setPhase('reading');
			return;
		}
		taken = connections;
		working = true;
		// Begins once the report that completed the module has reached every store: the
		// editors' side takes it after the device side this is called from.
		void Promise.resolve()
			.then(commission)
			.finally(() => {
				working = false;
				look();
			});
	}

	const stops = [
		connection.subscribe((c) => {
			const connected = c.status === 'connected';
			if (connected && !wasConnected) connections += 1;
			wasConnected = connected;
			look();
		}),
		module.subscribe(look),
		deviceChannels.subscribe(look),
		deviceWatchdog.subscribe(look)
	];
	return () => {
		ended = true;
		stops.forEach((stop) => stop());
	};
}

/** Takes the connected module through the run: the question of a second write, the write, the row. */
async function commission(): Promise<void> {
	const run = get(commissionRun);
	const mod = get(module);
	if (run === null || mod === null) return;
	const serial = [...(mod.serial ?? [])];
	const model = `${mod.model ?? ''}${mod.suffix ?? ''}`;
	const earlier = doneBefore(run.rows, serial);
	if (earlier !== undefined) {
		setPhase('asking_again');
		const tr = get(t);
		const again = await ask({
			title: tr('commission.again_title'),
			message: tr('commission.again_message', {
				n: earlier.n,
				time: timeOfDay(earlier.time, get(locale))
			}),
			confirm: tr('commission.again_confirm'),
			cancel: tr('commission.again_cancel'),
			// Writing the module a second time is the deliberate choice, not the default one.
			losesWork: true
		});
		if (get(commissionRun) === null) return;
		if (!again) {
			update(() => ({ phase: 'waiting', last: { kind: 'not_again', n: earlier.n } }));
			return;
		}
	}
	const result = await writeFollowed(run.wanted);
	if (get(commissionRun) === null) return;
	const now = get(module);
	update((current) => {
		const n = current.rows.length + 1;
		const row: RunRow = {
			n,
			serial,
			model,
			name: now?.name ?? mod.name ?? '',
			result,
			time: Date.now()
		};
		return { phase: 'waiting', rows: [...current.rows, row], last: { kind: 'row', n } };
	});
}

/** The write in one go, with the run's phase following its review, its write and its checks. */
async function writeFollowed(wanted: WholeConfig): Promise<RunResult> {
	setPhase('review');
	const follow = () => {
		const checking = [
			get(nameVerification),
			get(watchdogVerification),
			get(channelVerification)
		].some((check) => check?.kind === 'checking');
		const writing = get(channelWriteRunning) || get(watchdogWriteRunning);
		const phase = get(commissionRun)?.phase;
		if (writing && phase === 'review') setPhase('writing');
		else if (checking && (phase === 'review' || phase === 'writing')) setPhase('checking');
	};
	const stops = [
		channelWriteRunning.subscribe(follow),
		watchdogWriteRunning.subscribe(follow),
		nameVerification.subscribe(follow),
		watchdogVerification.subscribe(follow),
		channelVerification.subscribe(follow)
	];
	// The write takes the editors' side as what the module holds afterwards, as for any write
	// of the editors' values: the configuration goes into them first. Nothing written, they
	// show the module's own values again, and no edit is left over for the next module.
	const before = editorState();
	applyConfigToEditor(
		{ version: 1, module_name: wanted.name, channels: wanted.channels, watchdog: wanted.watchdog },
		true
	);
	try {
		const outcome = await writeInOneGo(wanted, null);
		if (outcome === null || outcome.kind === 'cancelled') showEditorState(before);
		return resultOf(
			outcome,
			{
				name: get(nameVerification),
				watchdog: get(watchdogVerification),
				channels: get(channelVerification)
			},
			get(writeAccount)
		);
	} finally {
		stops.forEach((stop) => stop());
	}
}
