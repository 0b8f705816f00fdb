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
