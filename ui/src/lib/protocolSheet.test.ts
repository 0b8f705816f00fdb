import { describe, expect, it } from 'vitest';
import {
	fieldsKey,
	loadFields,
	protocolFileName,
	saveFields,
	unwrittenParts,
	type FieldStorage
} from './protocolSheet';

function memory(): FieldStorage & { items: Map<string, string> } {
	const items = new Map<string, string>();
	return {
		items,
		getItem: (k) => items.get(k) ?? null,
		setItem: (k, v) => void items.set(k, v)
	};
}

describe('protocol fields', () => {
	it('are kept per module and read back; anything else reads as empty', () => {
		const storage = memory();
		const key = fieldsKey([0, 0, 1, 0x23, 0x45, 0x67]);
		expect(key).toBe('orlan-config.protocol-fields.000001234567');
		const fields = { site: 'Hall 3', position: 'Pump 2', technician: 'A. Weber', remarks: '' };
		saveFields(storage, key, fields);
		expect(loadFields(storage, key)).toEqual(fields);
		expect(loadFields(storage, fieldsKey([1]))).toEqual({
			site: '',
			position: '',
			technician: '',
			remarks: ''
		});
		for (const kept of ['not json', '[1,2]', '{"site": 7}', 'null']) {
			storage.items.set('k', kept);
			expect(loadFields(storage, 'k').site).toBe('');
		}
		expect(fieldsKey(undefined)).toBeNull();
		expect(loadFields(null, key).technician).toBe('');
	});
});

describe('protocolFileName', () => {
	const day = new Date(2026, 11, 16, 23, 30);
	it.each([
		['Protocol', 'Pump hall 3', 'Protocol Pump hall 3 2026-12-16'],
		['Protokoll', 'Pumpe/Halle 3', 'Protokoll Pumpe Halle 3 2026-12-16'],
		['Protocol', ' a\u0013b\tc ', 'Protocol a b c 2026-12-16'],
		['Protocol', '', 'Protocol 2026-12-16']
	])('%s + %j', (word, name, expected) => {
		expect(protocolFileName(word, name, day)).toBe(expected);
	});
});

describe('unwrittenParts', () => {
	const t = (key: string, values?: Record<string, string>) =>
		key === 'protocol.unwritten_output' ? `Output ${values?.output}` : key;
	it('names the name, each modified output and the watchdog', () => {
		expect(
			unwrittenParts([false, false, true, false, false, true, false, false], true, true, t as never)
		).toEqual(['protocol.unwritten_name', 'Output O2', 'Output O5', 'watchdog.title']);
		expect(unwrittenParts(Array(8).fill(false), false, false, t as never)).toEqual([]);
	});
});
