// Records exchanged with the core, in their JSON form. Field names are the core's own
// (snake_case); keep them in step with the C++ serialisers.

/** Number of output channels of a module. */
export const CHANNEL_COUNT = 8;

/** What a channel does. "null" is the function without effect, never the JSON literal null. */
export type Func =
	'null' | 'direct' | 'anzug' | 'abfall' | 'blink' | 'period' | 'puls' | 'puls0' | 'cross';

/** Unit of a time; one step of "ms" is 100 milliseconds. */
export type TimeBase = 'ms' | 's' | 'min' | 'h';

export interface Time {
	/** Step count, 0 to 255. */
	value: number;
	base: TimeBase;
}

export interface Channel {
	func: Func;
	/** Bit i set: input i drives the channel. */
	inputs: number;
	t1: Time;
	t2: Time;
	/** Bit i set: input i is used inverted. */
	negate: number;
}

export interface Watchdog {
	/** Time-out in tenths of a second; 0 switches the watchdog off. */
	timeout_tenths: number;
	/** Bit i set: output i is switched on when the time-out expires. */
	outputs: number;
}

/** The identity record of the "module://identity" event. */
export interface ModuleInfo {
	model: string;
	/** One character. */
	suffix: string;
	/** One character: the second character of `model`. */
	connector: string;
	firmware: string;
	/** Six bytes. */
	serial: number[];
	name: string;
}

/** One entry of the port list. */
export interface PortInfo {
	/** Device path; what `connect` takes. */
	name: string;
	/** Human-readable label, or null when the port has none. */
	description: string | null;
	// The adapter's own identity, which stays when the kernel numbers it differently. Null
	// (or absent, for ports the interface made up) when unknown.
	/** The /dev/serial/by-id link udev made for the adapter. */
	by_id?: string | null;
	/** The USB serial number. */
	serial_number?: string | null;
	/** USB vendor id, 4 lower-case hex digits. */
	vendor_id?: string | null;
	/** USB product id, 4 lower-case hex digits. */
	product_id?: string | null;
}

/** What stands in the way of opening a port, as `diagnose_port` finds it. */
export type PortProblem = 'missing' | 'no_permission' | 'in_use' | 'not_a_tty' | 'none';

/** A process that has the port open. */
export interface PortHolder {
	pid: number;
	/** The program's name as the process table has it. */
	name: string;
}

/** What `diagnose_port` found on the system. */
export interface PortFacts {
	/** The device node is there. */
	exists: boolean;
	/** It is a terminal device (a serial port); /dev/null, say, is not. */
	tty: boolean;
	/** A folder on the way to the node that the user may not enter, or null. */
	closed_folder: string | null;
	/** The group that owns the node, or null when unknown. */
	group: string | null;
	/** The node's permission bits as 4 octal digits ("0660"), or null when it is missing. */
	mode: string | null;
	/** Who runs the program. */
	user: string;
	/** This login has the node's group. */
	in_group: boolean;
	/** The group database lists the user in the node's group. */
	listed_in_group: boolean;
	/** Other processes that have the port open. */
	holders: PortHolder[];
	vendor_id: string | null;
	product_id: string | null;
}

/** The answer of `diagnose_port`. */
export interface PortDiagnosis {
	port: string;
	problem: PortProblem;
	/** What to do, in English: the interface shows its own texts. */
	fix: string;
	/** The exact command to run, shown as it is; null when there is none. */
	command: string | null;
	facts: PortFacts;
}

export interface ChannelEvent {
	/** 0 to 7. */
	index: number;
	channel: Channel;
}

export type WriteProgress =
	{ kind: 'writing'; index: number } | { kind: 'rebooting' } | { kind: 'done' };

export interface FlashProgress {
	current: number;
	total: number;
}

/** A named configuration: what the library stores, presets hold and imports give. */
export interface StoredConfig {
	/** Format version; 1 for everything the core writes. */
	version: number;
	module_name: string;
	/** Exactly CHANNEL_COUNT entries, channel 0 first. */
	channels: Channel[];
	watchdog: Watchdog;
}

/** One stored configuration of the library listing. */
export interface ConfigEntry {
	name: string;
	/** File modification time in milliseconds since the epoch; null when unknown. */
	saved_at_ms: number | null;
	/**
	 * How a module would refuse the configuration's module name (write_name's error), or null
	 * when it can store it. Absent from older cores.
	 */
	name_refused?: WireError | null;
}

/** Why an entry of the configuration folder is no configuration. */
export type UnreadableReason =
	| 'empty'
	| 'not_utf8'
	| 'not_json'
	| 'not_a_configuration'
	| 'not_a_regular_file'
	| 'symlink'
	| 'cannot_read';

/** An entry of the configuration folder named like a configuration that is none. */
export interface UnreadableEntry {
	/** The file name without ".json", as delete_config takes it. */
	name: string;
	file: string;
	reason: UnreadableReason;
	/** Whether delete_config can remove it (a folder, or a name it refuses, cannot). */
	deletable: boolean;
}

/** One built-in preset. */
export interface PresetEntry {
	/** The key that load_preset takes. */
	name: string;
	/** What the user sees. */
	label: string;
}

/** The record every failing command rejects with. */
export interface WireError {
	/** Stable snake_case code, e.g. "could_not_open". */
	code: string;
	/** The core's English text. */
	message: string;
	/** Named values for a translated text; absent when there are none. */
	values?: Record<string, string>;
}

/** What an import read, with the chosen file's name without its extension ("pump" for pump.json). */
export interface ImportedConfig extends StoredConfig {
	file_stem: string;
}

/** What a channel's input masks mean to the module (masks, bit i for input i). */
export interface InputReading {
	/** Inputs used as they are. */
	plain: number;
	/** Inputs used inverted. */
	negated: number;
	/** Negate bits whose input is not used: written, but without effect. */
	no_effect: number;
}

/** The core's reading of one channel: its inputs, and which of its times its function uses. */
export interface ChannelReading {
	inputs: InputReading;
	times_used: { t1: boolean; t2: boolean };
}

/** One side of a write: what the module holds, or what is to be written; parts may be left out. */
/** Whether the module can keep a name: `check_name`'s answer. */
export interface NameCheck {
	/** What a write of the name would be refused with; null when the module can keep it. */
	problem: WireError | null;
	/** The storable text nearest to the name; the name itself when it is storable. */
	nearest: string;
}

export interface ConfigSide {
	module_name?: string | null;
	channels?: (Channel | null)[];
	watchdog?: Watchdog | null;
}

/** A channel's two input masks, with the core's reading of them. */
export interface InputMasks {
	inputs: number;
	negate: number;
	reading: InputReading;
}

/** One field a write changes, as the core states it; `from` is null when not known. */
export type Change =
	| { field: 'name'; from: string | null; to: string }
	| { field: 'function'; channel: number; from: Func | null; to: Func }
	| { field: 'inputs'; channel: number; from: InputMasks | null; to: InputMasks }
	| {
			field: 't1' | 't2';
			channel: number;
			from: Time | null;
			to: Time;
			/** The channel's new function, which names its times. */
			function: Func;
			/** The new function does not use this time. */
			unused: boolean;
	  }
	| { field: 'timeout'; from: number | null; to: number }
	| { field: 'outputs'; from: number | null; to: number };

// ---- service journal ----------------------------------------------------------------------

/** The module as a journal entry names it; what it did not report is empty. */
export interface JournalModule {
	model: string;
	serial: string;
	firmware: string;
	name: string;
}

/** One entry of the service journal, as the core's `to_json(Entry)` writes it. */
export interface JournalEntry {
	id: string;
	/** ISO 8601, UTC. */
	time: string;
	user: string;
	host: string;
	tool: string;
	version: string;
	port: string;
	module: JournalModule;
	/** "connect", "write", "check", "flash", "restore", "replace". */
	operation: string;
	/** "identified", "sent", "verified", "differs", "not_answered", "flashed", "failed", ... */
	result: string;
	/** What the operation's kind keeps: a write's "changes", a check's "differences", ... */
	details: {
		changes?: Change[];
		differences?: Change[];
		error?: string;
		file?: string;
		backup?: string | null;
		old_serial?: string;
		[key: string]: unknown;
	};
}

/** A module the journal knows, with its newest entry's time, place, operation and result. */
export interface JournalModuleSeen {
	module: JournalModule;
	last: string;
	entries: number;
	port: string;
	operation: string;
	result: string;
}

/** A module the connected one may take the place of, with what it was last verified to hold. */
export interface ReplaceCandidate extends JournalModuleSeen {
	config: StoredConfig;
	verified: { time: string; user: string; host: string };
}
