// Explanations of failures that the user's own input causes: a file of the wrong kind, a
// port another program holds, a HEX file with a bad record, a name the file system refuses.
//
// The core's records keep their codes and English messages; the explanation is read from
// the code and the record's values (for the "internal" code, from its detail text) and
// names a text of the catalogue that says what is wrong and what to do.

import { isWireError } from '../bridge';
import type { FlashProgress, WireError } from '../types';
import type { MessageKey, MessageValues } from './i18n';

export interface Explanation {
	key: MessageKey;
	values: MessageValues;
}

/** The last part of a path as the core writes it. */
const fileName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

/** Longest name shown in full in a message; longer ones are cut short with "…". */
const NAME_SHOWN = 40;
const shortened = (text: string) =>
	[...text].length > NAME_SHOWN ? [...text].slice(0, NAME_SHOWN).join('') + '…' : text;

/** The system's error number at the end of a reason: "… (os error 16)". */
function osError(reason: string | undefined): number | null {
	const m = /\(os error (\d+)\)$/.exec(reason ?? '');
	return m ? Number(m[1]) : null;
}

// System error numbers the explanations tell apart (Linux).
const ENOENT = 2;
const EAGAIN = 11;
const EACCES = 13;
const EBUSY = 16;
const ENAMETOOLONG = 36;

/** A legacy .cfg file of the wrong size: the conversion's own words after the path. */
const LEGACY_SIZE = /^io error on (.+): expected (\d+) bytes, got (\d+)$/s;
/** A legacy .cfg file with a function or time base code the format doesn't have. */
const LEGACY_CONTENT = /^io error on (.+): invalid (?:func|time base) enum value (\d+)$/s;
const IO_ERROR_PATH = /^io error on (.+): [^:]*\(os error \d+\)$/s;

/** The captured groups of `re` in `text`, or null when it does not match. */
function groups(re: RegExp, text: string): string[] | null {
	const m = re.exec(text);
	return m === null ? null : m.slice(1).map((g) => g ?? '');
}

function explainInternal(detail: string): Explanation | null {
	const size = groups(LEGACY_SIZE, detail);
	if (size) {
		const [path = '', expected = '', got = ''] = size;
		return { key: 'notices.errors.legacy_size', values: { file: fileName(path), expected, got } };
	}
	const content = groups(LEGACY_CONTENT, detail);
	if (content) {
		const [path = '', value = ''] = content;
		return { key: 'notices.errors.legacy_content', values: { file: fileName(path), value } };
	}
	const io = groups(IO_ERROR_PATH, detail);
	if (io && osError(detail) === ENAMETOOLONG) {
		const name = fileName(io[0] ?? '').replace(/\.json$/, '');
		return { key: 'notices.errors.name_too_long', values: { name: shortened(name) } };
	}
	return null;
}

function explainOpen(error: WireError): Explanation | null {
	const port = error.values?.port;
	if (port === undefined) return null;
	switch (osError(error.values?.detail)) {
		// The exclusive lock or the exclusive mode is held by someone else.
		case EAGAIN:
		case EBUSY:
			return { key: 'notices.errors.port_in_use', values: { port } };
		case EACCES:
			return { key: 'notices.errors.port_no_permission', values: { port } };
		case ENOENT:
			return { key: 'notices.errors.port_missing', values: { port } };
		default:
			return null;
	}
}

/** The explanation of a failure the user can put right, or null for any other failure. */
export function explainError(error: unknown): Explanation | null {
	if (!isWireError(error)) return null;
	const values = error.values ?? {};
	switch (error.code) {
		case 'internal':
			return values.detail === undefined ? null : explainInternal(values.detail);
		case 'could_not_open':
			return explainOpen(error);
		case 'flash_bad_line':
			return values.line === undefined
				? null
				: { key: 'notices.errors.hex_bad_line', values: { line: values.line } };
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
