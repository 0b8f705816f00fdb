// What the firmware flow holds besides the flash's own stores: it outlives the firmware page,
// so that leaving the page in the middle of choosing or after a failure loses nothing.

import type { FlashSummary } from '../bridge';
import type { PortDiagnosis } from '../types';

export class FlashFlow {
	/** The file is being chosen and checked, or its confirmation is open. */
	choosing = $state(false);
	/** What kept the flasher from opening the port, or null. */
	diagnosis = $state<PortDiagnosis | null>(null);
	/** The backup that Restore configuration loaded into the editors, or null. */
	restored = $state<string | null>(null);
	/** The module had answered on the port before the running flash took it. */
	answeredBefore = $state(false);
	/** The flash that failed once the bootloader had answered, its file kept by the core. */
	unfinished = $state<FlashSummary | null>(null);
}

export const flashFlow = new FlashFlow();
