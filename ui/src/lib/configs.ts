// The configuration library as the configurations page sees it: the name it proposes, when a
// save is possible, what a save stores and the names imports are stored under.

import { get } from 'svelte/store';
import { createConfig, isWireError } from './bridge';
import { askName } from './components/Dialog/dialogs';
import { t, translateError } from './messages';
import { copyChannel, copyWatchdog, type ConnectionState, type ModuleRecord } from './state';
import type { Channel, ConfigEntry, ImportedConfig, StoredConfig, Watchdog } from './types';

/** Name of a converted .cfg file whose module name and file name are both empty. */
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

/**
 * A converted .cfg file is proposed under its module name, or its file's name when the module
 * has none, or a fixed name when that is empty too.
 */
export function legacyImportName(imported: ImportedConfig): string {
	return imported.module_name.trim() || imported.file_stem.trim() || LEGACY_IMPORT_NAME;
}

/** Failures of a name the core refuses: the user can fix them by typing another name. */
const NAME_ERRORS = new Set(['config_empty_name', 'config_unsafe_name', 'config_exists']);

/**
 * Stores an import under a name the user agrees to, and resolves with that name, or with null
 * when the user cancels. A JSON file asks for the name in the app's dialog, proposing the
 * file's name; a converted .cfg file is stored under `legacyImportName` at once, and asks only
 * when that name is taken or refused. A taken or refused name is said in the dialog, which stays
 * open for another. `taken` tells the names of the stored list. Other failures of the save
 * reject.
 */
export async function storeImport(
	imported: ImportedConfig,
	kind: 'json' | 'legacy',
	taken: (name: string) => boolean
): Promise<string | null> {
	const text = get(t);
	const { file_stem, ...config } = imported;
	/** Stores under `name`; what is wrong with the name, or null once stored. */
	async function storeUnder(name: string): Promise<string | null> {
		if (taken(name)) return text('configs.import_name_exists', { name });
		try {
			// Only under a free name: another window or orlanctl may have taken it since the list.
			await createConfig(name, config);
			return null;
		} catch (error) {
			if (isWireError(error) && NAME_ERRORS.has(error.code)) return translateError(error);
			throw error;
		}
	}
	const question = (value: string, error?: string) =>
		askName({
			title: text(kind === 'json' ? 'questions.import_title' : 'questions.convert_title'),
			label: text('configs.import_name_prompt'),
			value,
			error,
			confirm: text('configs.save'),
			cancel: text('questions.cancel'),
			required: text('questions.name_required'),
			check: storeUnder
		});

	if (kind === 'json') return question(file_stem);
	const proposal = legacyImportName(imported);
	const problem = await storeUnder(proposal);
	return problem === null ? proposal : question(proposal, problem);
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
