// What the interface tells about a connection beyond its status: a module that does not
// answer on an open port (and whether it waits in its bootloader instead), a connection that ended without the user asking and the wait for
// its adapter to come back, a connection made again on its own, and what stands in the way
// of opening a port.

import { derived, get, writable } from 'svelte/store';
import { clock, type Timer } from '../clock';
import { adapterOf, type PortIdentity } from '../ports';
import type { PortDiagnosis } from '../types';
import { connection } from './stores';

/** How long after a connect the module has to send its first report. */
export const NO_ANSWER_MS = 3000;

interface AnswerWatch {
	port: string;
	/** The time to answer is over. */
	overdue: boolean;
	/** A report has come since the watch began. */
	answered: boolean;
}

const watch = writable<AnswerWatch | null>(null);
let watchTimer: Timer | undefined;

/**
 * The port of the open connection on which no module has answered in time, or null. It
 * clears itself with the first report; the connection itself stays.
 */
export const noAnswer = derived([connection, watch], ([c, w]) =>
	w !== null && w.overdue && !w.answered && c.status === 'connected' && c.port === w.port
		? w.port
		: null
);

/**
 * What the core found on a port where no module answered: the probe for a bootloader is
 * running, found one waiting, or found none. One probe per connection.
 */
export interface BootloaderCheck {
	port: string;
	state: 'probing' | 'waiting' | 'absent';
}

export const bootloaderCheck = writable<BootloaderCheck | null>(null);

/** The port of the open connection whose module waits in its bootloader, or null. */
export const inBootloader = derived([noAnswer, bootloaderCheck], ([silent, check]) =>
	silent !== null && check?.port === silent && check.state === 'waiting' ? silent : null
);

/**
 * The port on which no module answered and no bootloader waits (or the probe could not
 * tell), or null: the "no module answered" notice. Nothing while the probe runs.
 */
export const silentModule = derived([noAnswer, bootloaderCheck], ([silent, check]) =>
	silent !== null && check?.port === silent && check.state === 'absent' ? silent : null
);

/** The port of the open connection on which the module has answered, or null. */
export const answeredPort = derived([connection, watch], ([c, w]) =>
	w !== null && w.answered && c.status === 'connected' && c.port === w.port ? w.port : null
);

/** The port whose connection ended without the user asking for it, until dismissed. */
export const connectionLost = writable<string | null>(null);

/** How long the interface waits for the adapter of a lost connection to come back. */
export const WAIT_FOR_ADAPTER_MS = 10 * 60 * 1000;

/** The adapter the interface waits for, to connect to it again on its own. */
export interface AdapterWait {
	/** The port the connection was on. */
	port: string;
	/** What the adapter is known by, wherever it comes back. */
	identity: PortIdentity;
	/** "lost": the connection ended by itself; "flash": the flasher gave the port up. */
	cause: 'lost' | 'flash';
}

export const adapterWait = writable<AdapterWait | null>(null);

/** The port that was connected again on its own, until dismissed or the next connection. */
export const reconnected = writable<string | null>(null);

/** What stands in the way of the port the last connect could not open, or null. */
export const portDiagnosis = writable<PortDiagnosis | null>(null);

/** Starts waiting for the adapter of `port` (as the ports seen last know it) to come back. */
export function waitForAdapter(
	port: string,
	cause: AdapterWait['cause'],
	identity: PortIdentity = adapterOf(port)
): void {
	reconnected.set(null);
	adapterWait.set({ port, identity, cause });
}

/** Ends the wait for an adapter, if there is one. */
export function stopWaiting(): void {
	adapterWait.set(null);
}

/**
 * Starts waiting for the first report on `port`: call it when a connection to the port is
 * being made or picked up. A connection that is still being made when the time is over
 * shows as silent once it is open, unless a report came meanwhile.
 */
export function watchForAnswer(port: string, ms = NO_ANSWER_MS): void {
	clock.clear(watchTimer);
	// A new connection gets its own probe for a bootloader.
	bootloaderCheck.set(null);
	watch.set({ port, overdue: false, answered: false });
	watchTimer = clock.setTimeout(() => {
		watchTimer = undefined;
		watch.update((w) => (w === null ? w : { ...w, overdue: true }));
	}, ms);
}

function stopWatch(): void {
	clock.clear(watchTimer);
	watchTimer = undefined;
	watch.set(null);
}

/** A line from the module arrived (any report, also one that did not parse). */
export function noteReport(): void {
	const w = get(watch);
	if (w !== null && !w.answered) watch.set({ ...w, answered: true });
}

/** Ports whose next disconnect the interface itself caused (a disconnect, a flash). */
const expected = new Map<string, number>();

/**
 * Marks the end of the connection to `port` as asked for, until the returned function is
 * called. Hold it over the command that ends the connection.
 */
export function expectDisconnect(port: string): () => void {
	expected.set(port, (expected.get(port) ?? 0) + 1);
	let held = true;
	return () => {
		if (!held) return;
		held = false;
		const left = (expected.get(port) ?? 1) - 1;
		if (left > 0) expected.set(port, left);
		else expected.delete(port);
	};
}

/**
 * The reader of `port` ended. Call it before the module stores are reset: a connection the
 * interface still holds, and whose end nobody asked for, was lost. Returns whether it was.
 */
export function noteDisconnected(port: string): boolean {
	const c = get(connection);
	const held = (c.status === 'connected' || c.status === 'connecting') && c.port === port;
	const lost = held && !expected.has(port);
	if (lost) {
		connectionLost.set(port);
		waitForAdapter(port, 'lost');
	}
	// "Connected again" told of this connection, which has now ended as well.
	if (get(reconnected) === port) reconnected.set(null);
	if (get(watch)?.port === port) stopWatch();
	if (get(bootloaderCheck)?.port === port) bootloaderCheck.set(null);
	return lost;
}

/** A new connection attempt: what was said about the last one no longer holds. */
export function clearConnectionNotices(): void {
	connectionLost.set(null);
	adapterWait.set(null);
	reconnected.set(null);
	portDiagnosis.set(null);
	bootloaderCheck.set(null);
	stopWatch();
}
