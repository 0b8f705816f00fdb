// Explanations of failures that the user's own input causes, where the page says more than
// the code's own text: a port another program holds, a HEX file with a bad record (refused
// before anything is sent, so the module still runs its firmware), a backup the store refused
// before a flash, a configuration name too long to show in full.
//
// Each is read from the record's code and values alone; the core decides the code and gives
// the facts (the reason a port did not open, the limit of a name) as values.

import { isWireError } from '../bridge';
import type { FlashProgress, WireError } from '../types';
import type { MessageKey, MessageValues } from './i18n';

export interface Explanation {
	key: MessageKey;
	values: MessageValues;
}

/** Longest name shown in full in a message; longer ones are cut short with "…". */
const NAME_SHOWN = 40;
const shortened = (text: string) =>
	[...text].length > NAME_SHOWN ? [...text].slice(0, NAME_SHOWN).join('') + '…' : text;

/** The text for each reason the core gives for a port that did not open. */
const OPEN_REASONS: Partial<Record<string, MessageKey>> = {
	in_use: 'notices.errors.port_in_use',
	no_permission: 'notices.errors.port_no_permission',
	missing: 'notices.errors.port_missing',
	not_a_tty: 'notices.errors.port_not_a_tty'
};

function explainOpen(error: WireError): Explanation | null {
	const port = error.values?.port;
	const reason = error.values?.reason;
	// Who holds the port, when the core could see it.
	const program = error.values?.holder;
	const pid = error.values?.holder_pid;
	if (reason === 'in_use' && port !== undefined && program !== undefined && pid !== undefined) {
		return { key: 'notices.errors.port_in_use_by', values: { port, program, pid } };
	}
	const key = reason === undefined ? undefined : OPEN_REASONS[reason];
	return port === undefined || key === undefined ? null : { key, values: { port } };
}

/** The explanation of a failure the user can put right, or null for any other failure. */
export function explainError(error: unknown): Explanation | null {
	if (!isWireError(error)) return null;
	const values = error.values ?? {};
	// The store refused the backup a flash makes first: the flash stopped before the module
	// heard of it.
	if (values.step === 'backup') {
		return {
			key:
				error.code === 'store_full'
					? 'notices.errors.backup_disk_full'
					: 'notices.errors.backup_not_stored',
			values: {}
		};
	}
	switch (error.code) {
		case 'could_not_open':
			return explainOpen(error);
		case 'config_name_too_long':
			return values.name === undefined || values.limit === undefined
				? null
				: {
						key: 'errors.config_name_too_long',
						values: { name: shortened(values.name), limit: values.limit }
					};
		case 'flash_bad_line':
			// The rule the line broke; a rule this page does not know yet still names the line.
			return values.line === undefined
				? null
				: {
						key: 'notices.errors.hex_bad_line',
						values: { line: values.line, rule: values.rule ?? 'other' }
					};
		case 'flash_bad_response':
			return values.line === undefined || values.byte === undefined
				? null
				: {
						key: 'notices.errors.hex_refused',
						values: { line: values.line, byte: values.byte }
					};
		case 'read_file_failed':
			return values.detail === undefined
				? null
				: { key: 'notices.errors.hex_unreadable', values: { detail: values.detail } };
		default:
			return null;
	}
}

/**
 * What a failed flash left behind, from the last progress the page saw: a cancelled flash
 * says at which line it stopped and that the module waits in its bootloader. Null for every
 * other failure, which `explainError` and the error texts cover.
 */
export function explainFlashFailure(
	error: unknown,
	progress: FlashProgress | null
): Explanation | null {
	if (!isWireError(error) || error.code !== 'flash_cancelled') return null;
	if (progress === null) return { key: 'notices.firmware.cancelled_before', values: {} };
	return {
		key: 'notices.firmware.cancelled_at',
		values: { current: String(progress.current), total: String(progress.total) }
	};
}
