// What the firmware flow holds besides the flash's own stores: it outlives the firmware page,
// so that leaving the page in the middle of choosing or after a failure loses nothing.

import type { FlashSummary } from '../bridge';
import type { PortDiagnosis } from '../types';
import type { WrittenParts } from '../writes';

/**
 * What Restore configuration did with the backup: loaded it into the editors only (the review
 * was cancelled), found it on the module already, wrote the parts that differed, or stopped
 * part-way with the rest left to "Finish the write".
 */
export type Restored =
	| { name: string; kind: 'loaded' | 'same' | 'unfinished' }
	| { name: string; kind: 'written'; parts: WrittenParts };

export class FlashFlow {
	/** The file is being chosen and checked, or its confirmation is open. */
	choosing = $state(false);
	/** What kept the flasher from opening the port, or null. */
	diagnosis = $state<PortDiagnosis | null>(null);
	/** What the last Restore configuration did, or null. */
	restored = $state<Restored | null>(null);
	/** Restore configuration runs: the load, the review, the write. */
	restoring = $state(false);
	/** The module had answered on the port before the running flash took it. */
	answeredBefore = $state(false);
	/** The flash that failed once the bootloader had answered, its file kept by the core. */
	unfinished = $state<FlashSummary | null>(null);
}

export const flashFlow = new FlashFlow();
