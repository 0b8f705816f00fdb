// Follows the port list the core reports, and while the interface waits for an adapter
// (a lost connection, a flashed module) connects to it again as soon as it is back.
//
// A USB adapter is found by its identity in the list the core sends when ports come and go,
// wherever the kernel numbered it this time. A port the system does not report (a
// pseudo-terminal, a port given by path) is tried by its path. Either way the port list is
// also asked for every 2 s while waiting, and only then: the core may not see plugging.

import { get } from 'svelte/store';
import { listen, listPorts } from './bridge';
import { clock, type Timer } from './clock';
import { connectPort, connectQuietly } from './connect';
import { adapterOf, findAdapter, knownPorts, noteListed, notePlugged } from './ports';
import { WAIT_FOR_ADAPTER_MS, adapterWait, type AdapterWait } from './state';
import type { PortInfo } from './types';

/** Time between two looks for the adapter while waiting. */
export const WAIT_POLL_MS = 2000;

/**
 * Follows "serial://ports" and runs the wait for an adapter while there is one. Returns the
 * end of both: closing the window ends the wait with it.
 */
export function followPorts(): () => void {
	let current: AdapterWait | null = null;
	let poll: Timer | undefined;
	let deadline: Timer | undefined;
	let trying = false;

	const stillWaiting = (wait: AdapterWait) => () => get(adapterWait) === wait;

	async function look(wait: AdapterWait, ports: readonly PortInfo[] | null) {
		if (trying || !stillWaiting(wait)()) return;
		trying = true;
		try {
			let list = ports;
			if (list === null) {
				try {
					list = await listPorts();
				} catch {
					return;
				}
				noteListed(list);
			}
			const port = findAdapter(wait.identity, list);
			if (port === undefined || !stillWaiting(wait)()) return;
			const outcome = await connectQuietly(port.name, stillWaiting(wait));
			if (outcome !== 'failed' && get(adapterWait) === wait) adapterWait.set(null);
		} finally {
			trying = false;
		}
	}

	function stop() {
		clock.clear(poll);
		clock.clear(deadline);
		poll = undefined;
		deadline = undefined;
	}

	const endWaitWatch = adapterWait.subscribe((wait) => {
		if (wait === current) return;
		stop();
		current = wait;
		if (wait === null) return;
		poll = clock.setInterval(() => void look(wait, null), WAIT_POLL_MS);
		deadline = clock.setTimeout(() => {
			if (get(adapterWait) === wait) adapterWait.set(null);
		}, WAIT_FOR_ADAPTER_MS);
	});

	const endListen = listen('serial://ports', (ports) => {
		notePlugged(ports);
		if (current !== null) void look(current, ports);
	});

	return () => {
		endListen();
		endWaitWatch();
		stop();
		adapterWait.set(null);
	};
}

/**
 * The "Connect again" of a lost connection: connects to the adapter of `port` wherever it is
 * numbered now, else to `port` itself.
 */
export async function connectAgain(port: string): Promise<boolean> {
	let ports = knownPorts();
	try {
		ports = await listPorts();
		noteListed(ports);
	} catch {
		// The ports seen last will do.
	}
	return connectPort(findAdapter(adapterOf(port), ports)?.name ?? port);
}
