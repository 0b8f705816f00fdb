// A module that does not answer on an open port may be waiting in its bootloader, after a
// firmware update that did not finish or without firmware at all: the core probes for it once
// per connection, and the interface offers the flash that finishes the update instead of
// advice about power and cable.

import { get } from 'svelte/store';
import { probeBootloader } from './bridge';
import { bootloaderCheck, noAnswer } from './state';

/** Probes the module on `port`, on which no module answered, for a waiting bootloader. */
export async function checkBootloader(port: string): Promise<void> {
	bootloaderCheck.set({ port, state: 'probing' });
	// A failed probe tells nothing: the plain notice about a silent module shows.
	const waiting = await probeBootloader().then(
		(found) => found.in_bootloader,
		() => false
	);
	const now = get(bootloaderCheck);
	// Only while this is still the check of this connection.
	if (now?.port === port && now.state === 'probing') {
		bootloaderCheck.set({ port, state: waiting ? 'waiting' : 'absent' });
	}
}

/** Probes each connection on which no module answered in time. Returns the end of it. */
export function followSilence(): () => void {
	return noAnswer.subscribe((port) => {
		if (port !== null && get(bootloaderCheck)?.port !== port) void checkBootloader(port);
	});
}
