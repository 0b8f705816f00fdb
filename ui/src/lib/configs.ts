// The configuration library as the configurations page sees it: the name it proposes, when a
// save is possible, what a save stores and the names imports are stored under.

import { copyChannel, copyWatchdog, type ConnectionState, type ModuleRecord } from './state';
import type { Channel, ConfigEntry, StoredConfig, Watchdog } from './types';

/** Name of a converted .cfg file whose module name is empty. */
export const LEGACY_IMPORT_NAME = 'legacy-import';

const hexByte = (b: number) => b.toString(16).toUpperCase().padStart(2, '0');

/**
 * The name the save field starts with: model, suffix, "-" and the last two bytes of the
 * serial number in hex ("ABC-12AB"); empty until the module has reported model and serial.
 */
export function defaultConfigName(module: ModuleRecord | null): string {
	if (!module?.model || !module.serial || module.serial.length === 0) return '';
	return `${module.model}${module.suffix ?? ''}-${module.serial.slice(-2).map(hexByte).join('')}`;
}

/**
 * The module's own values, complete, or null while any of them is missing. Saving stores
 * these, never the editors' unwritten changes.
 */
export function moduleConfig(
	module: ModuleRecord | null,
	channels: readonly (Channel | null)[],
	watchdog: Watchdog | null
): StoredConfig | null {
	if (watchdog === null || channels.some((c) => c === null)) return null;
	return {
		version: 1,
		module_name: module?.name ?? '',
		channels: (channels as Channel[]).map(copyChannel),
		watchdog: copyWatchdog(watchdog)
	};
}

/** Connected, every module value read, and a name that is not blank. */
export function canSave(
	connection: ConnectionState,
	config: StoredConfig | null,
	name: string
): boolean {
	return connection.status === 'connected' && config !== null && name.trim() !== '';
}

/** A converted .cfg file is stored under its module name, or a fixed name when it has none. */
export function legacyImportName(config: StoredConfig): string {
	return config.module_name.trim() || LEGACY_IMPORT_NAME;
}

/** Whether the stored list already holds exactly this name. */
export function nameTaken(list: readonly ConfigEntry[], name: string): boolean {
	return list.some((entry) => entry.name === name);
}

/** When an entry was saved, as local date and time in the conventions of `locale`; "—" when unknown. */
export function savedAtText(ms: number | null | undefined, locale: string): string {
	if (typeof ms !== 'number' || !Number.isFinite(ms)) return '—';
	return new Date(ms).toLocaleString(locale, { dateStyle: 'medium', timeStyle: 'short' });
}
