// Port descriptions that the core itself writes (not read from a device) are fixed English
// words; the picker shows them in the interface's language.

import type { MessageKey, Translate } from './messages';
import type { PortInfo } from './types';

/** The core's own descriptions: USB adapters without strings, --extra-port, the demo module. */
const CORE_DESCRIPTIONS: Readonly<Record<string, MessageKey>> = {
	'USB serial': 'notices.ports.usb',
	'Virtual port': 'notices.ports.virtual',
	'Simulated module': 'notices.ports.simulated'
};

/** `port` with its description in the interface's language where the core wrote it. */
export function translatedPort(port: PortInfo, t: Translate): PortInfo {
	const key = port.description == null ? undefined : CORE_DESCRIPTIONS[port.description];
	return key === undefined ? port : { ...port, description: t(key) };
}
