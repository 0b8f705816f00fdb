// What the technician adds to the printed protocol: where the module sits and who set it up
// (kept per module, so the next print of the same module has them), the file name the print
// offers, and the edits on screen that the printed values do not contain.

import { namePrint } from './bridge';
import { outputName } from './ioNames';
import type { Translate } from './messages';

/** The fields filled in before printing. */
export interface ProtocolFields {
	site: string;
	position: string;
	technician: string;
	remarks: string;
}

export const EMPTY_FIELDS: ProtocolFields = { site: '', position: '', technician: '', remarks: '' };

/** Where a module's fields are kept: one local-storage key per serial number. */
export const FIELDS_KEY_PREFIX = 'orlan-config.protocol-fields.';

export interface FieldStorage {
	getItem(key: string): string | null;
	setItem(key: string, value: string): void;
}

/** The key of the module with serial number `serial` (its bytes); null when it has none. */
export function fieldsKey(serial: readonly number[] | undefined): string | null {
	if (serial === undefined || serial.length === 0) return null;
	return FIELDS_KEY_PREFIX + serial.map((b) => b.toString(16).padStart(2, '0')).join('');
}

/** The fields kept for `key`; empty ones where nothing (or nothing readable) is kept. */
export function loadFields(storage: FieldStorage | null, key: string | null): ProtocolFields {
	if (storage === null || key === null) return { ...EMPTY_FIELDS };
	try {
		const kept: unknown = JSON.parse(storage.getItem(key) ?? 'null');
		if (typeof kept !== 'object' || kept === null) return { ...EMPTY_FIELDS };
		const text = (name: keyof ProtocolFields) => {
			const value = (kept as Record<string, unknown>)[name];
			return typeof value === 'string' ? value : '';
		};
		return {
			site: text('site'),
			position: text('position'),
			technician: text('technician'),
			remarks: text('remarks')
		};
	} catch {
		return { ...EMPTY_FIELDS };
	}
}

/** Keeps `fields` for `key`; a storage that refuses only means they are not kept. */
export function saveFields(
	storage: FieldStorage | null,
	key: string | null,
	fields: ProtocolFields
): void {
	if (storage === null || key === null) return;
	try {
		storage.setItem(key, JSON.stringify(fields));
	} catch {
		// Not kept; the fields still print.
	}
}

/** "2026-12-16" in local time. */
function dayText(when: Date): string {
	const two = (n: number) => String(n).padStart(2, '0');
	return `${when.getFullYear()}-${two(when.getMonth() + 1)}-${two(when.getDate())}`;
}

/**
 * The name the print offers for its file, without extension: "Protocol Pump hall 3 2026-12-16"
 * from the protocol's word, the module's name (its model when it has none) and the day. What
 * a file name can't hold (a slash, control characters) becomes a space.
 */
export function protocolFileName(word: string, moduleName: string, when: Date): string {
	const cleaned = (text: string) =>
		text
			// eslint-disable-next-line no-control-regex
			.replace(/[/\\\u0000-\u001f\u007f]/g, ' ')
			.replace(/\s+/g, ' ')
			.trim();
	return [cleaned(word), cleaned(moduleName), dayText(when)].filter((p) => p !== '').join(' ');
}

/**
 * The parts of the module that the screen holds unwritten edits of, in the editors' words:
 * "Output 2", "Watchdog", "Name". Empty when the printed values are all there is.
 */
export function unwrittenParts(
	channels: readonly boolean[],
	watchdog: boolean,
	name: boolean,
	t: Translate
): string[] {
	return [
		...(name ? [t('protocol.unwritten_name')] : []),
		...channels.flatMap((dirty, index) =>
			dirty ? [t('protocol.unwritten_output', { output: outputName(index) })] : []
		),
		...(watchdog ? [t('watchdog.title')] : [])
	];
}

let fileName = '';

/** The protocol on screen names the file its print offers. */
export function nameProtocolFile(name: string): void {
	fileName = name;
}

/** Prints the protocol on screen (its button and Ctrl+P), offering the name it gave. */
export async function printProtocol(): Promise<void> {
	await namePrint(fileName).catch(() => {});
	window.print();
}
