// The interface's shared state: the module's values as last read from or written to it (the
// device side), the user's edits beside them (the edited side), what differs between the two,
// the connection, live inputs and outputs, progress of long operations and the last error.
//
// The two sides never share a record: every transfer between them copies. Stores are only
// touched on the page's one thread; every update stores a new array or record.

import { derived, get, writable } from 'svelte/store';
import type {
	Channel,
	FlashProgress,
	ModuleInfo,
	StoredConfig,
	Watchdog,
	WriteProgress
} from '../types';
import type { MaskReport } from '../timeline';
import { editHistory, type EditorState, type StepKind } from './history';
import { keptEdits, keptFor } from './kept';
import { channelsEqual, copyChannel, copyWatchdog, noChannels, watchdogsEqual } from './records';

export type ConnectionState =
	| { status: 'disconnected' }
	| { status: 'connecting'; port: string }
	| { status: 'connected'; port: string }
	// The failure as the core gave it: the page puts it into words in the language shown.
	| { status: 'error'; port: string; failure: unknown };

/**
 * What the interface knows of the module. The identity event gives a whole record; version,
 * serial and name arrive as events of their own, possibly before it.
 */
export type ModuleRecord = Partial<ModuleInfo>;

export type { MaskReport };

const maskReportListeners = new Set<(reports: readonly MaskReport[]) => void>();

/**
 * Calls `listener` with every report of the inputs and outputs, in order, each with its own
 * time, a batch at a time and before `inputs` and `outputs` take the batch's last values:
 * for what needs each one, as the timeline. Returns the action that stops it.
 */
export function onMaskReports(listener: (reports: readonly MaskReport[]) => void): () => void {
	maskReportListeners.add(listener);
	return () => maskReportListeners.delete(listener);
}

/** Passes `reports` to the listeners, then puts the last value of each kind into its store. */
export function applyMaskReports(reports: readonly MaskReport[]): void {
	if (reports.length === 0) return;
	for (const listener of [...maskReportListeners]) listener(reports);
	let input: MaskReport | undefined;
	let output: MaskReport | undefined;
	for (const report of reports) {
		if (report.kind === 'inputs') input = report;
		else output = report;
	}
	if (input !== undefined) inputs.set(input.mask);
	if (output !== undefined) outputs.set(output.mask);
}

export const connection = writable<ConnectionState>({ status: 'disconnected' });
export const module = writable<ModuleRecord | null>(null);
export const inputs = writable<number | null>(null);
export const outputs = writable<number | null>(null);
export const deviceChannels = writable<(Channel | null)[]>(noChannels());
export const editedChannels = writable<(Channel | null)[]>(noChannels());
export const deviceWatchdog = writable<Watchdog | null>(null);
export const editedWatchdog = writable<Watchdog | null>(null);
export const editedName = writable('');
export const writeProgress = writable<WriteProgress | null>(null);
export const flashProgress = writable<FlashProgress | null>(null);
/**
 * The last failure, shown in the layout's error notice. It is kept as what puts it into words,
 * not as the words, so that a notice shown before the language changed speaks the new one.
 */
export type Phrase = () => string;
export const lastError = writable<Phrase | null>(null);

/** The words of the shown failure in the interface's language now, or null. */
export function lastErrorText(): string | null {
	return get(lastError)?.() ?? null;
}

/**
 * What ends the truth of a shown failure: "connect" for one that says there is no connection,
 * "disconnect" for one about the module that was connected (its reports, a write, a flash).
 */
export type ErrorEnd = 'connect' | 'disconnect';

let shownError: { say: Phrase; end: ErrorEnd } | null = null;

/**
 * Shows a failure in the error notice: `say` puts it into words whenever it is shown (a text
 * given as such stays as it is). With `end`, it goes by itself once that happens.
 */
export function showError(say: Phrase | string, end: ErrorEnd | null = null): void {
	const phrase = typeof say === 'string' ? () => say : say;
	shownError = end === null ? null : { say: phrase, end };
	lastError.set(phrase);
}

// Long actions on the module. They belong to the interface, not to the page that started them:
// leaving the page and coming back shows them still running, and they can't start twice.
export const channelWriteRunning = writable(false);
/** Per channel: the running channel write sends it, so its card takes no edits meanwhile. */
export const channelsBeingWritten = writable<readonly boolean[]>([]);
export const watchdogWriteRunning = writable(false);
export const flashRunning = writable(false);
/**
 * The last flash sent its image. Stays until the firmware page has been shown and left, or
 * Reconnect is pressed, so a flash that ends while another page is open still reports.
 */
export const flashDone = writable(false);
/** The port the last flash took from the link, to connect to again afterwards. */
export const flashPort = writable<string | null>(null);
/** The backup stored before the last flash that sent its image, until it is restored or dropped. */
export const flashBackup = writable<string | null>(null);

/** The long action running on the module, if any; a flash comes first. */
export type RunningAction = 'flash' | 'channels' | 'watchdog';
export const runningAction = derived(
	[flashRunning, channelWriteRunning, watchdogWriteRunning],
	([flash, channels, watchdog]): RunningAction | null =>
		flash ? 'flash' : channels ? 'channels' : watchdog ? 'watchdog' : null
);

/** Per channel: the edit differs from the module's value. */
export const channelDirty = derived([deviceChannels, editedChannels], ([device, edited]) =>
	device.map((d, i) => !channelsEqual(d, edited[i] ?? null))
);
export const anyChannelDirty = derived(channelDirty, (dirty) => dirty.some(Boolean));
export const watchdogDirty = derived(
	[deviceWatchdog, editedWatchdog],
	([device, edited]) => !watchdogsEqual(device, edited)
);
export const nameDirty = derived([module, editedName], ([mod, name]) => (mod?.name ?? '') !== name);
/** Channel, watchdog or name edits that the module does not hold yet. */
export const unwrittenEdits = derived([anyChannelDirty, watchdogDirty, nameDirty], (flags) =>
	flags.some(Boolean)
);

/** Ids of the fields on screen whose text can't be written as it stands. */
export const invalidFields = writable<ReadonlySet<string>>(new Set());
/** Some field holds a value that can't be written; the page's Write waits for it. */
export const anyFieldInvalid = derived(invalidFields, (ids) => ids.size > 0);

export function markFieldInvalid(id: string, invalid: boolean): void {
	invalidFields.update((ids) => {
		if (ids.has(id) === invalid) return ids;
		const next = new Set(ids);
		if (invalid) next.add(id);
		else next.delete(id);
		return next;
	});
}

const copyOrNull = (c: Channel | null) => (c === null ? null : copyChannel(c));

/** What the editors hold now. */
export function editorState(): EditorState {
	return { channels: get(editedChannels), watchdog: get(editedWatchdog), name: get(editedName) };
}

/** Puts an undone or redone state into the editors; it is no new step. */
export function showEditorState(state: EditorState): void {
	editedChannels.set([...state.channels]);
	editedWatchdog.set(state.watchdog);
	editedName.set(state.name);
}

/** Makes one change of the person's in the editors, and keeps it for undo. */
function edit(change: () => void, kind: StepKind = 'edit'): void {
	const before = editorState();
	change();
	editHistory.record(before, editorState(), kind);
}

// The edit history belongs to one connection.
connection.subscribe((c) => {
	if (c.status !== 'connected') editHistory.clear();
});

// A failure bound to the connection goes once the connection has come or gone.
let wasConnected = false;
connection.subscribe((c) => {
	const connected = c.status === 'connected';
	const change: ErrorEnd | null =
		connected === wasConnected ? null : connected ? 'connect' : 'disconnect';
	wasConnected = connected;
	const shown = shownError;
	if (change === null || shown === null) return;
	if (get(lastError) !== shown.say) shownError = null;
	else if (shown.end === change) {
		shownError = null;
		lastError.set(null);
	}
});

export function setChannelEdit(index: number, channel: Channel): void {
	edit(() => editedChannels.update((list) => list.map((c, i) => (i === index ? channel : c))));
}

/**
 * Counts the discards. A field still showing a number it refused (which was never stored, so
 * the discard does not change the field's value) shows the stored value again.
 */
export const discards = writable(0);

/** Puts the module's channels back into the editor; one undo brings the edits back. */
export function discardChannelEdits(): void {
	edit(() => editedChannels.set(get(deviceChannels).map(copyOrNull)), 'discard');
	discards.update((n) => n + 1);
}

/**
 * After a successful channel write: the channels sent (`sent[i]` where `written[i]`) are what
 * the module now holds. Edits made while the write ran were not sent and stay edits.
 */
export function commitChannelEdits(
	sent: readonly (Channel | null)[],
	written: readonly boolean[]
): void {
	deviceChannels.update((list) =>
		list.map((c, i) => (written[i] === true ? copyOrNull(sent[i] ?? null) : c))
	);
	// The history stays; keys typed after the write start a step of their own.
	editHistory.endTyping();
}

export function setWatchdogEdit(watchdog: Watchdog): void {
	edit(() => editedWatchdog.set(copyWatchdog(watchdog)));
}

export function setNameEdit(name: string): void {
	edit(() => editedName.set(name));
}

export function discardWatchdogEdits(): void {
	const device = get(deviceWatchdog);
	edit(() => editedWatchdog.set(device === null ? null : copyWatchdog(device)), 'discard');
	discards.update((n) => n + 1);
}

/** After a successful watchdog write: the module holds what was sent, not a later edit. */
export function commitWatchdogEdits(sent: Watchdog): void {
	deviceWatchdog.set(copyWatchdog(sent));
	editHistory.endTyping();
}

export function discardNameEdit(): void {
	edit(() => editedName.set(get(module)?.name ?? ''), 'discard');
}

/** After a successful name write: the module now carries the name sent. */
export function commitNameEdit(sent: string): void {
	const mod = get(module);
	if (mod !== null) module.set({ ...mod, name: sent });
	editHistory.endTyping();
}

/**
 * Puts a stored configuration or preset into the editors. The device side stays as it is, so
 * every loaded value that differs from the module shows as modified until written. `withName`:
 * the configuration's module name too (a backup of this very module), one undo step with the rest.
 */
export function applyConfigToEditor(config: StoredConfig, withName = false): void {
	edit(() => {
		editedChannels.set(config.channels.map(copyChannel));
		editedWatchdog.set(copyWatchdog(config.watchdog));
		if (withName) editedName.set(config.module_name);
	}, 'load');
}

/**
 * Empties every module store after the connection ended; `lastError` stays. With `lostPort`,
 * the connection to that port was lost without the user asking: the edits the module does not
 * hold yet stay in the editors (the device side goes), kept for the same module.
 */
export function resetModuleState(lostPort: string | null = null): void {
	const dirty = get(channelDirty);
	const keepWatchdog = lostPort !== null && get(watchdogDirty);
	const keepName = lostPort !== null && get(nameDirty);
	const channels =
		lostPort === null ? noChannels() : get(editedChannels).map((c, i) => (dirty[i] ? c : null));
	const keeping = keepWatchdog || keepName || channels.some((c) => c !== null);
	// Lost again before the module reported: the owner stays the one known before.
	const known = get(keptEdits);
	const owner =
		known !== null && known.port === lostPort && get(module) === null
			? known
			: keptFor(lostPort ?? '', get(module));
	keptEdits.set(keeping ? owner : null);
	const watchdog = keepWatchdog ? get(editedWatchdog) : null;
	const name = keepName ? get(editedName) : '';

	connection.set({ status: 'disconnected' });
	module.set(null);
	const now = Date.now();
	applyMaskReports([
		{ kind: 'inputs', time: now, mask: null },
		{ kind: 'outputs', time: now, mask: null }
	]);
	deviceChannels.set(noChannels());
	editedChannels.set(channels);
	deviceWatchdog.set(null);
	editedWatchdog.set(watchdog);
	editedName.set(name);
	writeProgress.set(null);
	flashProgress.set(null);
}
