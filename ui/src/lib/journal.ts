// The service journal as the pages show it: the words of an entry's operation and result, what
// a write changed, the search over the modules seen, and the notice when an entry could not be
// stored. The core records and keeps the entries; this only phrases and picks.

import { writable } from 'svelte/store';
import { listen } from './bridge';
import type { MessageKey } from './messages';
import type { Change, JournalEntry, JournalModuleSeen, WireError } from './types';

const OPERATIONS = ['connect', 'write', 'check', 'flash', 'restore', 'replace'] as const;
const RESULTS = [
	'identified',
	'no_identity',
	'sent',
	'verified',
	'differs',
	'not_answered',
	'flashed',
	'cancelled',
	'failed'
] as const;

/** The text key of an entry's operation word. */
export function operationKey(operation: string): MessageKey {
	return (OPERATIONS as readonly string[]).includes(operation)
		? (`journal.op_${operation}` as MessageKey)
		: 'journal.op_other';
}

/** The text key of an entry's result word. */
export function resultKey(result: string): MessageKey {
	return (RESULTS as readonly string[]).includes(result)
		? (`journal.result_${result}` as MessageKey)
		: 'journal.result_other';
}

/** How a result looks: good, bad or neither. */
export function resultTone(result: string): 'good' | 'bad' | 'plain' {
	if (result === 'verified' || result === 'flashed' || result === 'identified') return 'good';
	if (result === 'failed' || result === 'differs' || result === 'not_answered') return 'bad';
	return 'plain';
}

/**
 * The change list an entry can show on demand: a write's or a restore's plan, a check's
 * differences (sent → reported). Empty for the rest.
 */
export function entryChanges(entry: JournalEntry): {
	kind: 'changes' | 'differences';
	list: Change[];
} {
	if (entry.operation === 'check')
		return { kind: 'differences', list: entry.details.differences ?? [] };
	if (entry.operation === 'write' || entry.operation === 'restore') {
		return { kind: 'changes', list: entry.details.changes ?? [] };
	}
	return { kind: 'changes', list: [] };
}

const serialDigits = (text: string) => text.replace(/[^0-9a-f]/gi, '').toLowerCase();

/**
 * The modules whose serial number or last name holds `query`: the name in any case, the
 * serial number also typed without its colons ("0123" finds "00:00:01:23:45:67").
 */
export function searchModules(
	modules: readonly JournalModuleSeen[],
	query: string
): JournalModuleSeen[] {
	const wanted = query.trim().toLowerCase();
	if (wanted === '') return [...modules];
	const digits = serialDigits(wanted);
	return modules.filter(({ module }) => {
		if (module.name.toLowerCase().includes(wanted)) return true;
		if (module.serial.toLowerCase().includes(wanted)) return true;
		return (
			digits.length > 0 &&
			/^[0-9a-f:\s-]+$/i.test(wanted) &&
			serialDigits(module.serial).includes(digits)
		);
	});
}

const timeFormats = new Map<string, Intl.DateTimeFormat>();

/** An entry's time in the interface's language: "4 Jan 2027, 09:33". */
export function entryTime(time: string, locale: string): string {
	const at = new Date(time);
	if (Number.isNaN(at.getTime())) return time;
	// One formatter per language: making one costs more than a hundred rows' formatting.
	let format = timeFormats.get(locale);
	if (format === undefined) {
		format = new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' });
		timeFormats.set(locale, format);
	}
	return format.format(at);
}

/** The last journal entry that could not be stored, until the user dismisses it. */
export const journalFailure = writable<WireError | null>(null);

/** Follows the core's word that an entry was not stored; returns the way to stop. */
export function followJournal(): () => void {
	return listen('journal://unavailable', (error) => journalFailure.set(error));
}

/**
 * How many entries the journal page draws at first, and adds at each request: a module with
 * ten thousand entries draws as fast as one with a hundred.
 */
export const ENTRY_PAGE = 100;

/** The first `count` entries, which the page draws. */
export function shownEntries<T>(entries: readonly T[], count: number): readonly T[] {
	return entries.length <= count ? entries : entries.slice(0, Math.max(0, count));
}
