import { describe, expect, it } from 'vitest';
import { get } from 'svelte/store';
import {
	ENTRY_PAGE,
	entryChanges,
	followJournal,
	journalFailure,
	operationKey,
	resultKey,
	searchModules,
	shownEntries
} from './journal';
import { setBridge } from './bridge';
import en from './messages/en';
import { FakeShell } from './testing/fake-shell';
import type { JournalEntry, JournalModuleSeen } from './types';

const seen = (serial: string, name: string): JournalModuleSeen => ({
	module: { model: 'AR88S', serial, firmware: '2.14', name },
	last: '2027-01-04T08:33:19.123Z',
	entries: 1,
	port: '/dev/ttyUSB0',
	operation: 'connect',
	result: 'identified'
});

const entry = (operation: string, details: JournalEntry['details']): JournalEntry => ({
	id: operation,
	time: '2027-01-04T08:33:19.123Z',
	user: 'ines',
	host: 'bench-3',
	tool: 'orlan-config',
	version: '1.0.0',
	port: '/dev/ttyUSB0',
	module: { model: 'AR88S', serial: '00:00:01:23:45:67', firmware: '2.14', name: 'Pump' },
	operation,
	result: 'sent',
	details
});

describe('searchModules', () => {
	const modules = [seen('00:00:01:23:45:67', 'Pump hall 3'), seen('00:00:0A:BC:DE:F0', 'Fan')];
	it.each([
		['', ['Pump hall 3', 'Fan']],
		['  ', ['Pump hall 3', 'Fan']],
		['pump', ['Pump hall 3']],
		['HALL', ['Pump hall 3']],
		['01:23', ['Pump hall 3']],
		['0123', ['Pump hall 3']],
		['abcdef', ['Fan']],
		['bcde', ['Fan']],
		['0a:bc', ['Fan']],
		['00', ['Pump hall 3', 'Fan']],
		['boiler', []],
		// Letters beyond hex are a name, not a serial number with its colons left out.
		['fan 00', []]
	])('"%s" finds %j', (query, names) => {
		expect(searchModules(modules, query).map((m) => m.module.name)).toEqual(names);
	});
});

describe('the words of an entry', () => {
	it('every operation and result the core writes has a text, and an unknown one a fallback', () => {
		const words = en.journal as Record<string, string>;
		for (const op of ['connect', 'write', 'check', 'flash', 'restore', 'replace']) {
			expect(words[operationKey(op).replace('journal.', '')]).toBeDefined();
			expect(operationKey(op)).not.toBe('journal.op_other');
		}
		for (const result of ['identified', 'no_identity', 'sent', 'verified', 'differs']) {
			expect(resultKey(result)).not.toBe('journal.result_other');
		}
		for (const result of ['not_answered', 'flashed', 'cancelled', 'failed']) {
			expect(words[resultKey(result).replace('journal.', '')]).toBeDefined();
		}
		expect(operationKey('calibrate')).toBe('journal.op_other');
		expect(resultKey('unchanged')).toBe('journal.result_other');
	});

	it("shows a write's plan and a check's differences, nothing for the rest", () => {
		const change = { field: 'name', from: 'A', to: 'B' } as const;
		expect(entryChanges(entry('write', { changes: [change] }))).toEqual({
			kind: 'changes',
			list: [change]
		});
		expect(entryChanges(entry('check', { differences: [change] })).kind).toBe('differences');
		expect(entryChanges(entry('flash', { changes: [change] })).list).toEqual([]);
		expect(entryChanges(entry('write', {})).list).toEqual([]);
	});
});

describe('shownEntries', () => {
	it('draws one page of ten thousand entries, and a page more each time', () => {
		const many = Array.from({ length: 10_000 }, (_, i) => i);
		expect(shownEntries(many, ENTRY_PAGE)).toHaveLength(ENTRY_PAGE);
		expect(shownEntries(many, 2 * ENTRY_PAGE)[2 * ENTRY_PAGE - 1]).toBe(2 * ENTRY_PAGE - 1);
		const few = [1, 2, 3];
		expect(shownEntries(few, ENTRY_PAGE)).toBe(few);
	});
});

describe('followJournal', () => {
	it("keeps the core's word that an entry was not stored", () => {
		const shell = new FakeShell();
		setBridge(shell);
		const stop = followJournal();
		const error = {
			code: 'journal_unavailable',
			message: 'the journal /j is damaged or not a journal',
			values: { path: '/j', reason: 'corrupt', detail: '' }
		};
		shell.handlers.get('journal://unavailable')?.forEach((on) => on(error, 0));
		expect(get(journalFailure)).toEqual(error);
		stop();
		setBridge(undefined);
		journalFailure.set(null);
	});
});
