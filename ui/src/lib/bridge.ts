// The one door between the page and the core.
//
// The shell injects a user script that defines `window.__ORLAN__` before any page script runs.
// This module is the only one that touches it: everything else calls the typed wrappers and
// `listen` below. Outside the shell (a plain browser, unit tests) there is no `__ORLAN__`:
// calls reject with a plain string and `listen` does nothing. Tests swap in a fake with
// `setBridge`.

import type {
	Change,
	Channel,
	ChannelEvent,
	ChannelReading,
	ConfigSide,
	ConfigEntry,
	FlashProgress,
	ImportedConfig,
	JournalEntry,
	JournalModuleSeen,
	ModuleInfo,
	NameCheck,
	PortDiagnosis,
	PortInfo,
	PresetEntry,
	ReplaceCandidate,
	StoredConfig,
	UnreadableEntry,
	Watchdog,
	WireError,
	WriteProgress
} from './types';

/** The shape of `window.__ORLAN__` as the shell defines it. */
export interface OrlanBridge {
	/** Resolves with the command's JSON result; rejects with a WireError object or a string. */
	invoke(cmd: string, args?: object): Promise<unknown>;
	/**
	 * Subscribes to one event; returns the function that ends the subscription. The handler
	 * also gets the time the shell had the event (ms since the epoch).
	 */
	listen(event: string, handler: (payload: unknown, time: number) => void): () => void;
	/**
	 * Calls `handler` once after each batch of events has been delivered (shell only: without
	 * it every event stands alone). Returns the function that ends it.
	 */
	onBatchEnd?(handler: () => void): () => void;
	/** Whether a close request of the window comes to the page first (shell only). */
	guardClose?(on: boolean): Promise<unknown>;
	/** Closes the window (shell only). */
	closeWindow?(): Promise<unknown>;
	/** The interface's language, which the native dialogs follow (shell only). */
	language?(tag: string): Promise<unknown>;
	/** The file name, without extension, that the next print offers (shell only). */
	printName?(name: string): Promise<unknown>;
}

declare global {
	interface Window {
		__ORLAN__?: OrlanBridge;
	}
}

/** Every event the core sends, with its payload. */
export interface EventMap {
	'serial://line': string;
	/** Payload: the name of the port whose connection ended. */
	'serial://disconnected': string;
	'module://identity': ModuleInfo;
	'module://version': string;
	'module://serial': number[];
	'module://name': string;
	'module://channel': ChannelEvent;
	'module://watchdog': Watchdog;
	'module://inputs': number;
	'module://outputs': number;
	'module://alive': null;
	/** Payload: the parser's error text. */
	'module://parse-error': string;
	'module://write-progress': WriteProgress;
	/** Payload: the port; the module was told to restart and its bootloader is searched for. */
	'flash://searching': string;
	'flash://progress': FlashProgress;
	/** The user asked to close the window while the page holds work closing would lose. */
	'window://close-requested': null;
	/** Payload: the port list as `list_ports` answers it, sent whenever a port comes or goes. */
	'serial://ports': PortInfo[];
	/** A journal entry could not be stored; the operation went on. Payload: the store's error. */
	'journal://unavailable': WireError;
	/** A journal entry was stored; payload: its module's serial number ("" for none). */
	'journal://recorded': { serial: string };
}

export type EventName = keyof EventMap;

/** Text of the rejection when the page runs outside the shell. */
export const NO_BRIDGE = 'the Orlan Config shell is not available (window.__ORLAN__ is missing)';

// undefined: use the shell's bridge; null: behave as if there were none; else: this one.
let override: OrlanBridge | null | undefined;

/**
 * Replaces the shell's bridge, for tests: pass a fake, `null` for "no shell", or `undefined`
 * to go back to `window.__ORLAN__`.
 */
export function setBridge(bridge: OrlanBridge | null | undefined): void {
	override = bridge;
}

function current(): OrlanBridge | undefined {
	if (override !== undefined) return override ?? undefined;
	return (globalThis as { __ORLAN__?: OrlanBridge }).__ORLAN__;
}

/** Tells the shell the interface's language, so that its file and print dialogs speak it. */
export function tellLanguage(tag: string): void {
	void current()?.language?.(tag);
}

/** Names the file the next print offers; resolves once the shell has it. */
export async function namePrint(name: string): Promise<void> {
	await current()?.printName?.(name);
}

/**
 * Calls a core command. Resolves with its result as `T` (not checked: the core's types are
 * trusted) and rejects with the core's error value unchanged: a `WireError` for a command's
 * own failure, a string for the bridge's (unknown command, bad arguments, no shell).
 */
export async function invoke<T>(cmd: string, args: object = {}): Promise<T> {
	const bridge = current();
	if (!bridge) throw NO_BRIDGE;
	return (await bridge.invoke(cmd, args)) as T;
}

/**
 * Subscribes to a core event; returns the function that ends the subscription (safe to call
 * twice). `time` is when the event came, in ms since the epoch: several events may reach the
 * page at once, each with its own time.
 */
export function listen<E extends EventName>(
	event: E,
	handler: (payload: EventMap[E], time: number) => void
): () => void {
	const bridge = current();
	if (!bridge) return () => {};
	let stop: (() => void) | undefined = bridge.listen(event, (payload, time) =>
		handler(payload as EventMap[E], typeof time === 'number' ? time : Date.now())
	);
	return () => {
		const s = stop;
		stop = undefined;
		s?.();
	};
}

/**
 * Calls `handler` after each batch of events that came at once has been delivered; returns
 * the function that ends it, or null when the bridge delivers every event on its own (then
 * there is no batch to wait for).
 */
export function onBatchEnd(handler: () => void): (() => void) | null {
	const bridge = current();
	if (!bridge?.onBatchEnd) return null;
	let stop: (() => void) | undefined = bridge.onBatchEnd(handler);
	return () => {
		const s = stop;
		stop = undefined;
		s?.();
	};
}

/** True when `value` is a WireError record: a non-null object with a string `code` and `message`. */
export function isWireError(value: unknown): value is WireError {
	if (typeof value !== 'object' || value === null) return false;
	const v = value as Record<string, unknown>;
	return typeof v.code === 'string' && typeof v.message === 'string';
}

// Command wrappers: one per core command the interface uses. They pass results and
// failures through unchanged; callers turn failures into text with translateError.

/** The serial ports of the computer, in the platform's order. */
export function listPorts(): Promise<PortInfo[]> {
	return invoke<PortInfo[]>('list_ports');
}

/** What stands in the way of opening `port`, and what to do about it. */
export function diagnosePort(port: string): Promise<PortDiagnosis> {
	return invoke<PortDiagnosis>('diagnose_port', { port });
}

/** Opens `port`, starts its reader and sends the query line. */
export function connect(port: string): Promise<null> {
	return invoke<null>('connect', { port });
}

/** Closes the connection; "serial://disconnected" follows. */
export function disconnect(): Promise<null> {
	return invoke<null>('disconnect');
}

/** The name of the port the core holds open, or null. */
export function connectedPort(): Promise<string | null> {
	return invoke<string | null>('connected_port');
}

/** Asks the module to report its identity and settings again; the answers come as events. */
export function query(): Promise<null> {
	return invoke<null>('query');
}

/** Writes the channels whose `dirty` flag is set, then reboots the module. */
export function writeChannels(channels: Channel[], dirty: boolean[]): Promise<null> {
	return invoke<null>('write_channels', { channels, dirty });
}

export function writeWatchdog(watchdog: Watchdog): Promise<null> {
	return invoke<null>('write_watchdog', { watchdog });
}

export function writeName(name: string): Promise<null> {
	return invoke<null>('write_name', { name });
}

/** Whether the module can keep `name`, asked before anything is sent; see `NameCheck`. */
export function checkName(name: string): Promise<NameCheck> {
	return invoke<NameCheck>('check_name', { name });
}

/** The stored configurations, newest first. */
export function listConfigs(): Promise<ConfigEntry[]> {
	return invoke<ConfigEntry[]>('list_configs');
}

/** The folder's entries that are no configuration, which `listConfigs` leaves out. */
export function listUnreadableConfigs(): Promise<UnreadableEntry[]> {
	return invoke<UnreadableEntry[]>('list_unreadable_configs');
}

/** Stores `config` under `name`, replacing a configuration of that name. */
export function saveConfig(name: string, config: StoredConfig): Promise<null> {
	return invoke<null>('save_config', { name, config });
}

/** Stores `config` under `name` only when no configuration has that name (`config_exists`). */
export function createConfig(name: string, config: StoredConfig): Promise<null> {
	return invoke<null>('create_config', { name, config });
}

export function loadConfig(name: string): Promise<StoredConfig> {
	return invoke<StoredConfig>('load_config', { name });
}

export function deleteConfig(name: string): Promise<null> {
	return invoke<null>('delete_config', { name });
}

/** Asks for a target file and writes the stored configuration `name` into it. */
/** Writes a stored configuration to a file the user picks; the file's path, or null if none. */
export function exportConfig(name: string): Promise<string | null> {
	return invoke<string | null>('export_config', { name });
}

/**
 * Asks where to save `text` (proposing `defaultName`, offering the files of `filter`) and
 * writes it there; the path written, or null when the user cancelled.
 */
export function exportText(
	defaultName: string,
	filter: 'csv',
	text: string
): Promise<string | null> {
	return invoke<string | null>('export_text', { default_name: defaultName, filter, text });
}

/** Asks for a file and reads it; null when the user chose none. */
export function importConfig(): Promise<ImportedConfig | null> {
	return invoke<ImportedConfig | null>('import_config');
}

/** Asks for a file of the older .cfg format and converts it; null when the user chose none. */
export function importLegacyConfig(): Promise<ImportedConfig | null> {
	return invoke<ImportedConfig | null>('import_legacy_config');
}

export function listPresets(): Promise<PresetEntry[]> {
	return invoke<PresetEntry[]>('list_presets');
}

export function loadPreset(name: string): Promise<StoredConfig> {
	return invoke<StoredConfig>('load_preset', { name });
}

/** Labels of the presets, then names of the stored configurations, that equal this state. */
export function findMatchingConfigs(channels: Channel[], watchdog: Watchdog): Promise<string[]> {
	return invoke<string[]>('find_matching_configs', { channels, watchdog });
}

/** Every field that writing `wanted` to a module holding `current` changes, as the core sees it. */
export function planWrite(current: ConfigSide, wanted: ConfigSide): Promise<Change[]> {
	return invoke<Change[]>('plan_write', { current, wanted });
}

/** The core's reading of each channel (null where the channel is not known). */
export function channelReadings(channels: (Channel | null)[]): Promise<(ChannelReading | null)[]> {
	return invoke<(ChannelReading | null)[]>('channel_readings', { channels });
}

/**
 * Asks for a HEX file and flashes it: true when an image was sent, false or null when the
 * user chose no file.
 */
export function flashFirmware(): Promise<boolean | null> {
	return invoke<boolean | null>('flash_firmware');
}

/** What the core found in the chosen firmware file, and the backup it will make first. */
export interface FlashSummary {
	file: { name: string; size: number; records: number };
	/** The port the module is on. */
	port: string;
	/** The name the module's settings will be stored under; null without a backup. */
	backup: string | null;
}

/**
 * Asks for a HEX file and checks it, without touching the module: the summary to confirm, or
 * false or null when the user chose no file. The core keeps the file for flashChosenFirmware,
 * and `backup` (the module's settings as last reported, or null) to store before it flashes.
 */
export function chooseFirmware(
	model: string,
	backup: StoredConfig | null
): Promise<FlashSummary | false | null> {
	return invoke<FlashSummary | false | null>('flash_firmware', { confirm: { model, backup } });
}

/** Stores the backup, then flashes the file chooseFirmware kept; the name stored under. */
export function flashChosenFirmware(): Promise<{ flashed: boolean; backup: string | null }> {
	return invoke<{ flashed: boolean; backup: string | null }>('flash_firmware', {
		confirmed: true
	});
}

/** Drops the file chooseFirmware kept: the user did not confirm. Sends nothing. */
export function dropChosenFirmware(): Promise<boolean | null> {
	return invoke<boolean | null>('flash_firmware', { confirmed: false });
}

/**
 * The file of a flash that failed once the bootloader had answered, which the core keeps for
 * flashChosenFirmware to flash again (no connection needed), or null. `port` is where the module waits in its
 * bootloader; `backup` the settings stored before that flash, or null.
 */
export function unfinishedFlash(): Promise<FlashSummary | null> {
	return invoke<FlashSummary | null>('unfinished_flash');
}

/**
 * Whether the connected module waits in its bootloader. The core lets the port go for a few
 * probes and takes it back: the connection stays, and no "serial://disconnected" comes.
 */
export function probeBootloader(): Promise<{ in_bootloader: boolean }> {
	return invoke<{ in_bootloader: boolean }>('probe_bootloader');
}

// The service journal.

/**
 * Tells the core what a check after a write found: what was sent, what the module reported
 * (null: nothing in time) and whether it announced itself after a channel write's reset. The
 * core records the check and answers what differs, from sent to reported.
 */
export function checkWrite(
	sent: ConfigSide,
	reported: ConfigSide | null,
	restarted = true
): Promise<Change[]> {
	return invoke<Change[]>('check_write', { sent, reported, restarted });
}

/** The journal's entries, newest first: of one module, from a time on (ms), at most `limit`. */
export function journalEntries(
	filter: { serial?: string; since?: number; limit?: number } = {}
): Promise<JournalEntry[]> {
	return invoke<JournalEntry[]>('journal_entries', filter);
}

/** Every module the journal knows, the one seen last first. */
export function journalModules(): Promise<JournalModuleSeen[]> {
	return invoke<JournalModuleSeen[]>('journal_modules');
}

/** The write the module's last verified configuration comes from, or null. */
export function lastVerifiedWrite(serial: string): Promise<JournalEntry | null> {
	return invoke<JournalEntry | null>('last_verified_write', { serial });
}

/** Saves the journal (of one module) as CSV where the user chooses; the path, or null. */
export function exportJournal(serial?: string): Promise<string | null> {
	return invoke<string | null>('export_journal', serial === undefined ? {} : { serial });
}

/** The modules the connected one may replace: it is new to the journal, they are of its model. */
export function replaceCandidates(): Promise<ReplaceCandidate[]> {
	return invoke<ReplaceCandidate[]>('replace_candidates');
}

/**
 * Starts the replacement of `old` by the connected module: the core checks that it may and
 * answers the configuration to write. The writes and checks until `replaceFinish` count for it.
 */
export function replaceStart(old: string): Promise<ReplaceCandidate> {
	return invoke<ReplaceCandidate>('replace_start', { old });
}

/** Records the replacement; its result word ("verified", "differs", …), or null when none ran. */
export function replaceFinish(): Promise<{ result: string } | null> {
	return invoke<{ result: string } | null>('replace_finish');
}

/** The writes until `restoreFinish` restore the stored configuration `backup`, for the journal. */
export function restoreStart(backup: string): Promise<null> {
	return invoke<null>('restore_start', { backup });
}

/** Records the restore begun last with what its writes sent. */
export function restoreFinish(): Promise<null> {
	return invoke<null>('restore_finish');
}

/** Asks a running flash to stop; the pending flashFirmware call then fails. */
export function cancelFlash(): Promise<null> {
	return invoke<null>('cancel_flash');
}

// The window. Outside the shell there is no window to guard or close: both do nothing.

/** Tells the shell whether closing the window has to ask the page first. */
export async function guardClose(on: boolean): Promise<void> {
	await current()?.guardClose?.(on);
}

/** Closes the window; the user has agreed to lose what closing loses. */
export async function closeWindow(): Promise<void> {
	await current()?.closeWindow?.();
}
