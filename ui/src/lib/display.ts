// Text forms shown by the pages.

import type { PortInfo } from './types';

/** A port as the picker lists it: its name, then " — description" when it has a non-empty one. */
export function portLabel(port: PortInfo): string {
	const { name, description } = port;
	return typeof description === 'string' && description !== '' ? `${name} — ${description}` : name;
}

/** Serial number bytes as "00:1A:FF"; "—" when there are none. */
export function serialText(serial: readonly number[] | null | undefined): string {
	if (!serial || serial.length === 0) return '—';
	return serial.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(':');
}
