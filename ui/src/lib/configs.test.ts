import { describe, expect, it } from 'vitest';
import {
	canSave,
	defaultConfigName,
	legacyImportName,
	moduleConfig,
	nameTaken,
	savedAtText
} from './configs';
import type { ConnectionState, ModuleRecord } from './state';
import { channel } from './testing/channels';
import type { StoredConfig } from './types';

const eight = Array.from({ length: 8 }, (_, i) => channel({ inputs: 1 << i }));
const watchdog = { timeout_tenths: 15, outputs: 3 };

describe('defaultConfigName', () => {
	it.each<[string, ModuleRecord | null, string]>([
		[
			'model, suffix, last two serial bytes',
			{ model: 'AB', suffix: 'C', serial: [1, 2, 3, 4, 18, 171] },
			'ABC-12AB'
		],
		[
			'small bytes keep two digits',
			{ model: 'R8IO', suffix: 'A', serial: [0, 0, 1, 35, 5, 0] },
			'R8IOA-0500'
		],
		['no suffix', { model: 'R8IO', serial: [0, 0, 1, 35, 69, 103] }, 'R8IO-4567'],
		['no serial yet', { model: 'R8IO', suffix: 'A' }, ''],
		['empty serial', { model: 'R8IO', suffix: 'A', serial: [] }, ''],
		['no model yet', { serial: [0, 0, 1, 35, 69, 103] }, ''],
		['no module', null, '']
	])('%s', (_, module, expected) => {
		expect(defaultConfigName(module)).toBe(expected);
	});
});

describe('moduleConfig', () => {
	it('takes the module name and copies of the module values', () => {
		const config = moduleConfig({ name: 'Pump 1' }, eight, watchdog);
		expect(config).toEqual({ version: 1, module_name: 'Pump 1', channels: eight, watchdog });
		expect(config!.channels[0]).not.toBe(eight[0]);
		expect(config!.watchdog).not.toBe(watchdog);
	});

	it.each<[string, ModuleRecord | null]>([
		['a module without a name', { model: 'R8IO' }],
		['no module record', null]
	])('uses an empty module name for %s', (_, module) => {
		expect(moduleConfig(module, eight, watchdog)?.module_name).toBe('');
	});

	it.each([
		['a channel is missing', eight.map((c, i) => (i === 5 ? null : c)), watchdog],
		['the watchdog is missing', eight, null]
	])('is null while %s', (_, channels, wd) => {
		expect(moduleConfig({ name: 'x' }, channels, wd)).toBeNull();
	});
});

describe('canSave', () => {
	const connected: ConnectionState = { status: 'connected', port: '/dev/ttyUSB0' };
	const config: StoredConfig = { version: 1, module_name: '', channels: eight, watchdog };
	it.each<[string, ConnectionState, StoredConfig | null, string, boolean]>([
		['connected, read, named', connected, config, 'Pump 1', true],
		['a name with spaces around it', connected, config, '  A1  ', true],
		['a name of spaces only', connected, config, '   ', false],
		['an empty name', connected, config, '', false],
		['values still being read', connected, null, 'Pump 1', false],
		['disconnected', { status: 'disconnected' }, config, 'Pump 1', false],
		['connecting', { status: 'connecting', port: '/dev/ttyUSB0' }, config, 'Pump 1', false]
	])('%s → %s', (_, connection, cfg, name, expected) => {
		expect(canSave(connection, cfg, name)).toBe(expected);
	});
});

describe('imports', () => {
	const named = (module_name: string): StoredConfig => ({
		version: 1,
		module_name,
		channels: eight,
		watchdog
	});

	it.each([
		['Pumpe', 'Pumpe'],
		['  Pumpe 2 ', 'Pumpe 2'],
		['', 'legacy-import'],
		['   ', 'legacy-import']
	])('a legacy file with module name %j is stored as %j', (moduleName, expected) => {
		expect(legacyImportName(named(moduleName))).toBe(expected);
	});

	it('a name is taken only by an entry of exactly that name', () => {
		const list = [
			{ name: 'Pump 1', saved_at_ms: 1 },
			{ name: 'legacy-import', saved_at_ms: null }
		];
		expect(nameTaken(list, 'Pump 1')).toBe(true);
		expect(nameTaken(list, 'legacy-import')).toBe(true);
		expect(nameTaken(list, 'pump 1')).toBe(false);
		expect(nameTaken(list, 'Pump')).toBe(false);
		expect(nameTaken([], 'Pump 1')).toBe(false);
	});
});

describe('savedAtText', () => {
	// Built from local time, so the expected texts hold in any time zone.
	const ms = new Date(2024, 2, 5, 14, 7).getTime();

	it.each([
		['en', 'Mar 5, 2024, 2:07 PM'],
		['de', '05.03.2024, 14:07']
	])('in %s: %s', (locale, expected) => {
		// Some ICU versions put a narrow no-break space before "PM".
		expect(savedAtText(ms, locale).replace(/\s/g, ' ')).toBe(expected);
	});

	it.each([null, undefined])('shows "—" for %s', (value) => {
		expect(savedAtText(value, 'en')).toBe('—');
	});
});
