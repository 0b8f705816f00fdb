// The serial ports as the picker shows and chooses them, and adapters known by their own
// identity rather than by the number the kernel gave them this time.

import type { MessageKey, Translate } from './messages';
import type { PortInfo } from './types';

/** What the core calls a port given by path whose device is gone. */
export const MISSING_PORT = 'Missing port';

/**
 * The core's own descriptions: USB adapters without strings, --extra-port (also once gone),
 * the demo module.
 */
const CORE_DESCRIPTIONS: Readonly<Record<string, MessageKey>> = {
	'USB serial': 'notices.ports.usb',
	'Virtual port': 'notices.ports.virtual',
	'Simulated module': 'notices.ports.simulated',
	[MISSING_PORT]: 'status.port_gone'
};

/** The port is listed, but its device is gone. */
export const isGone = (port: PortInfo): boolean => port.description === MISSING_PORT;

const present = (text: string | null | undefined): text is string =>
	typeof text === 'string' && text !== '';

/**
 * `port` as the picker labels it: its description in the interface's language where the
 * core wrote it, with the adapter's serial number, which tells two adapters of one kind apart.
 */
export function translatedPort(port: PortInfo, t: Translate): PortInfo {
	const key = port.description == null ? undefined : CORE_DESCRIPTIONS[port.description];
	const description = key === undefined ? port.description : t(key);
	if (!present(port.serial_number)) {
		return description === port.description ? port : { ...port, description };
	}
	return {
		...port,
		description: present(description)
			? t('ports.with_serial', { description, serial: port.serial_number })
			: t('ports.serial_only', { serial: port.serial_number })
	};
}

/**
 * What an adapter is known by: its by-id link, else its USB vendor, product and serial
 * number; a port without either (a pseudo-terminal, a port given by path) by its path.
 */
export type PortIdentity =
	| { by_id: string }
	| { vendor_id: string; product_id: string; serial_number: string }
	| { path: string };

export function identityOf(port: PortInfo): PortIdentity {
	if (present(port.by_id)) return { by_id: port.by_id };
	if (present(port.vendor_id) && present(port.product_id) && present(port.serial_number)) {
		return {
			vendor_id: port.vendor_id,
			product_id: port.product_id,
			serial_number: port.serial_number
		};
	}
	return { path: port.name };
}

/** Whether `port` is the adapter known as `identity`. */
export function isAdapter(identity: PortIdentity, port: PortInfo): boolean {
	if ('path' in identity) return port.name === identity.path;
	if ('by_id' in identity) {
		// A port given by its by-id link is that adapter as well.
		return port.by_id === identity.by_id || port.name === identity.by_id;
	}
	// Two ports of one adapter (a dual-port chip) share these three but have by-id links of
	// their own; this identity was made from a port without a link, so only such a port is it.
	return (
		!present(port.by_id) &&
		port.vendor_id === identity.vendor_id &&
		port.product_id === identity.product_id &&
		port.serial_number === identity.serial_number
	);
}

/** The port of the adapter known as `identity` in `ports`, wherever it is numbered now. */
export function findAdapter(
	identity: PortIdentity | null,
	ports: readonly PortInfo[]
): PortInfo | undefined {
	return identity === null ? undefined : ports.find((p) => isAdapter(identity, p));
}

/** The picker's selection: a port name ("" for none) and whether the user chose it. */
export interface Selection {
	selected: string;
	/** Chosen by the user (or remembered from the last connection), not taken by default. */
	chosen: boolean;
}

export interface PortListing {
	/** The new list. */
	ports: readonly PortInfo[];
	/** The list before it. */
	previous: readonly PortInfo[];
	current: Selection;
	/** The adapter of the last connection, or null. */
	remembered: PortIdentity | null;
	/**
	 * "listing": the page opened or the user pressed Refresh; "plugged": the core reported
	 * that a port came or went.
	 */
	cause: 'listing' | 'plugged';
}

/**
 * The selection after the port list changed. A chosen port that is still there stays. A
 * newly plugged adapter is taken when nothing was chosen or the choice is gone. Otherwise
 * a port that is gone gives way to the remembered adapter, else to the first port.
 */
export function pickPort({ ports, previous, current, remembered, cause }: PortListing): Selection {
	const still = current.selected !== '' && ports.some((p) => p.name === current.selected);
	if (cause === 'plugged') {
		const added = ports.filter((p) => !previous.some((q) => q.name === p.name));
		if (added.length > 0 && !(still && current.chosen)) {
			const back = findAdapter(remembered, added);
			return back
				? { selected: back.name, chosen: true }
				: { selected: added[0]!.name, chosen: false };
		}
	}
	if (still) return current;
	const back = findAdapter(remembered, ports);
	if (back) return { selected: back.name, chosen: true };
	return { selected: ports[0]?.name ?? '', chosen: false };
}

// The adapter of the last connection, kept for the next start.

/** Local-storage key of the adapter the tool last connected to. */
export const LAST_PORT_KEY = 'orlan-config.last-port';

export interface PortMemory {
	getItem(key: string): string | null;
	setItem(key: string, value: string): void;
}

function browserStorage(): PortMemory | null {
	try {
		return globalThis.localStorage ?? null;
	} catch {
		return null;
	}
}

const isText = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** Reads a stored identity; anything else stored there counts as none. */
export function parseIdentity(text: string | null): PortIdentity | null {
	if (text === null) return null;
	let value: unknown;
	try {
		value = JSON.parse(text);
	} catch {
		return null;
	}
	if (typeof value !== 'object' || value === null) return null;
	const v = value as Record<string, unknown>;
	if (isText(v.by_id)) return { by_id: v.by_id };
	if (isText(v.vendor_id) && isText(v.product_id) && isText(v.serial_number)) {
		return { vendor_id: v.vendor_id, product_id: v.product_id, serial_number: v.serial_number };
	}
	if (isText(v.path)) return { path: v.path };
	return null;
}

/** The adapter the tool last connected to, or null. */
export function rememberedAdapter(storage = browserStorage()): PortIdentity | null {
	try {
		return parseIdentity(storage?.getItem(LAST_PORT_KEY) ?? null);
	} catch {
		return null;
	}
}

/** Keeps `identity` as the adapter to preselect at the next start. */
export function rememberAdapter(identity: PortIdentity, storage = browserStorage()): void {
	try {
		storage?.setItem(LAST_PORT_KEY, JSON.stringify(identity));
	} catch {
		// Without storage the next start just selects the first port.
	}
}

// The last port list the interface saw, from a listing or from the core's report.

let known: readonly PortInfo[] = [];
const listeners = new Set<(ports: readonly PortInfo[]) => void>();

/** The last port list the interface saw. */
export function knownPorts(): readonly PortInfo[] {
	return known;
}

/** A listing answered: the interface knows these ports now. */
export function noteListed(ports: readonly PortInfo[]): void {
	known = ports;
}

/** The core reported a changed port list: every follower hears of it. */
export function notePlugged(ports: readonly PortInfo[]): void {
	known = ports;
	for (const listener of [...listeners]) listener(ports);
}

/** Calls `listener` with each port list the core reports; returns the end of it. */
export function onPortsChanged(listener: (ports: readonly PortInfo[]) => void): () => void {
	listeners.add(listener);
	return () => listeners.delete(listener);
}

/** The adapter of the connection made last: it may be gone from the list by the time it is lost. */
let connected: { name: string; identity: PortIdentity } | null = null;

/**
 * The identity of the port named `name`: that of the connection made last to it, else from
 * the ports seen last; its path when neither knows it.
 */
export function adapterOf(name: string): PortIdentity {
	if (connected?.name === name) return connected.identity;
	const port = known.find((p) => p.name === name);
	return port ? identityOf(port) : { path: name };
}

/** A connection to `name` was made: its adapter is kept, also for the next start. */
export function noteConnected(name: string, storage = browserStorage()): void {
	const port = known.find((p) => p.name === name);
	const identity = port ? identityOf(port) : { path: name };
	connected = { name, identity };
	rememberAdapter(identity, storage);
}
