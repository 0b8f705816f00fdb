// Text forms shown by the pages.

import { isWireError } from './bridge';
import type { PortInfo } from './types';

/** A port as the picker lists it: its name, then " — description" when it has a non-empty one. */
export function portLabel(port: PortInfo): string {
	const { name, description } = port;
	return typeof description === 'string' && description !== '' ? `${name} — ${description}` : name;
}

/** The text of a failed call: a WireError's message, a string as it is. */
export function errorText(error: unknown): string {
	if (isWireError(error)) return error.message;
	if (typeof error === 'string') return error;
	if (error instanceof Error) return error.message;
	return String(error);
}

/** Local wall-clock time with milliseconds, "HH:MM:SS.mmm". */
export function clockTime(at: Date): string {
	const two = (n: number) => String(n).padStart(2, '0');
	const ms = String(at.getMilliseconds()).padStart(3, '0');
	return `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}.${ms}`;
}
