// Edits kept through a lost connection. When the connection ends without the user asking
// (the adapter pulled, the module gone mid-write), what the module did not hold yet stays in
// the editors, and goes back to the same module once it reports again. Another module, or a
// connection on another port, does not take them silently: they are dropped and the page
// says so.

import { writable } from 'svelte/store';
import type { ModuleRecord } from './stores';

/** Whom the kept edits belong to: the port, and the module as far as it had reported. */
export interface KeptFor {
	port: string;
	model?: string;
	suffix?: string;
	serial?: readonly number[];
}

/** The owner of edits kept through a lost connection, until the module is known again. */
export const keptEdits = writable<KeptFor | null>(null);

/** The port on which another module answered and the kept edits were dropped, until dismissed. */
export const droppedEdits = writable<string | null>(null);

export function keptFor(port: string, module: ModuleRecord | null): KeptFor {
	const owner: KeptFor = { port };
	if (module?.model !== undefined) owner.model = module.model;
	if (module?.suffix !== undefined) owner.suffix = module.suffix;
	// An identity report carries zeros until the serial report fills them in.
	if (module?.serial !== undefined && module.serial.some((b) => b !== 0)) {
		owner.serial = [...module.serial];
	}
	return owner;
}

/** What a report of the module says of the owner: the same one, another one, or not yet. */
export type Owner = 'same' | 'other' | 'unknown';

/** An identity report: the model and suffix tell another module, not the same one. */
export function ownerByIdentity(kept: KeptFor, model: string, suffix: string): Owner {
	if (kept.model === undefined) return 'unknown';
	return kept.model === model && kept.suffix === suffix ? 'unknown' : 'other';
}

/** A serial report decides: the serial number is the module's own. */
export function ownerBySerial(kept: KeptFor, serial: readonly number[]): Owner {
	if (kept.serial === undefined) return 'same';
	const same = kept.serial.length === serial.length && kept.serial.every((b, i) => b === serial[i]);
	return same ? 'same' : 'other';
}
