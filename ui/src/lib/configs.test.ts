import { get } from 'svelte/store';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { setBridge } from './bridge';
import { cancelDialog, confirmDialog, openDialogs } from './components/Dialog/dialogs';
import {
	canSave,
	defaultConfigName,
	legacyImportName,
	moduleConfig,
	nameTaken,
	savedAtText,
	storeImport
} from './configs';
import { startMessages } from './messages';
import type { ConnectionState, ModuleRecord } from './state';
import { channel } from './testing/channels';
import { FakeShell } from './testing/fake-shell';
import type { ImportedConfig, StoredConfig } from './types';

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
	const imported = (module_name: string, file_stem: string): ImportedConfig => ({
		version: 1,
		module_name,
		channels: eight,
		watchdog,
		file_stem
	});

	it.each([
		['Pumpe', 'old', 'Pumpe'],
		['  Pumpe 2 ', 'old', 'Pumpe 2'],
		['', 'pump station', 'pump station'],
		['   ', ' old ', 'old'],
		['', '', 'legacy-import']
	])('a legacy file with module name %j from file %j is proposed as %j', (name, stem, expected) => {
		expect(legacyImportName(imported(name, stem))).toBe(expected);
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

describe('storeImport', () => {
	const record: StoredConfig = { version: 3, module_name: 'Pumpe', channels: eight, watchdog };
	const json: ImportedConfig = { ...record, file_stem: 'pump backup' };
	const legacy = (module_name: string): ImportedConfig => ({
		...record,
		module_name,
		file_stem: 'station'
	});
	const stored = ['Pump 1', 'Pumpe', 'station'];
	const taken = (name: string) => stored.includes(name);
	const unsafe = (name: string) => ({
		code: 'config_unsafe_name',
		message: `invalid name ${name}`,
		values: { name }
	});

	let shell: FakeShell;
	/** The names create_config was called with. */
	const saves = () =>
		shell.calls
			.filter((c) => c.cmd === 'create_config')
			.map((c) => (c.args as { name: string }).name);

	beforeAll(() => {
		startMessages({ storage: null, navigator: { language: 'en' } });
	});

	afterEach(() => {
		for (const dialog of get(openDialogs)) cancelDialog(dialog.id);
		setBridge(undefined);
	});

	function useShell(reply: FakeShell['reply'] = () => Promise.resolve(null)) {
		shell = new FakeShell();
		shell.reply = reply;
		setBridge(shell);
	}

	/** The name dialog on top, once it shows. */
	async function nameDialog() {
		await vi.waitUntil(() => get(openDialogs).length > 0);
		const dialog = get(openDialogs).at(-1)!;
		if (dialog.kind !== 'name') throw new Error('not a name dialog');
		return dialog;
	}

	/** Confirms `name` in the dialog and gives what the dialog then says is wrong, or null when it closed. */
	async function typeName(name: string) {
		await confirmDialog((await nameDialog()).id, name);
		const dialog = get(openDialogs).at(-1);
		return dialog?.kind === 'name' ? dialog.error : null;
	}

	it('a JSON file proposes its file name and stores the record without it', async () => {
		useShell();
		const done = storeImport(json, 'json', taken);
		const dialog = await nameDialog();
		expect(dialog.question).toMatchObject({
			title: 'Import configuration',
			label: 'Configuration name:',
			value: 'pump backup'
		});
		expect(dialog.error).toBeNull();
		expect(await typeName('pump backup')).toBeNull();
		expect(await done).toBe('pump backup');
		expect(shell.calls).toEqual([
			{ cmd: 'create_config', args: { name: 'pump backup', config: record } }
		]);
	});

	it('a taken, blank or refused name is said in the dialog, which asks again', async () => {
		useShell((_, args) => {
			const { name } = args as { name: string };
			return name.includes('/') ? Promise.reject(unsafe(name)) : Promise.resolve(null);
		});
		const done = storeImport(json, 'json', taken);
		expect(await typeName('Pump 1')).toBe(
			'A configuration named "Pump 1" already exists. Please choose a different name.'
		);
		expect(await typeName('  ')).toBe('Enter a name for the configuration.');
		expect(await typeName('a/b')).toBe('Name "a/b" contains invalid characters.');
		expect(await typeName(' Pump 3 ')).toBeNull();
		expect(await done).toBe('Pump 3');
		expect(saves()).toEqual(['a/b', 'Pump 3']);
	});

	it('a name another program stored since the list was read is said in the dialog', async () => {
		const exists = (name: string) => ({
			code: 'config_exists',
			message: `config "${name}" already exists`,
			values: { name }
		});
		useShell((_, args) => {
			const { name } = args as { name: string };
			return name === 'pump backup' ? Promise.reject(exists(name)) : Promise.resolve(null);
		});
		const done = storeImport(json, 'json', taken);
		expect(await typeName('pump backup')).toBe(
			'A configuration named "pump backup" was stored meanwhile. Please choose a different name.'
		);
		expect(await typeName('pump backup 2')).toBeNull();
		expect(await done).toBe('pump backup 2');
		expect(saves()).toEqual(['pump backup', 'pump backup 2']);
	});

	it('cancelling stores nothing; another failure of the save ends the import', async () => {
		useShell();
		const cancelled = storeImport(json, 'json', taken);
		cancelDialog((await nameDialog()).id);
		expect(await cancelled).toBeNull();
		expect(shell.calls).toEqual([]);

		const failure = { code: 'internal', message: 'disk full', values: { detail: 'disk full' } };
		useShell(() => Promise.reject(failure));
		const failed = storeImport(json, 'json', taken);
		await typeName('Pump 9');
		await expect(failed).rejects.toBe(failure);
		expect(get(openDialogs)).toEqual([]);
	});

	it.each([
		['its module name', 'Pump 2', 'Pump 2'],
		['its file name when the module has none', '', 'station 2']
	])('a free .cfg name stores the file under %s without asking', async (_, moduleName, stem) => {
		useShell();
		const file = { ...legacy(moduleName), file_stem: stem };
		expect(await storeImport(file, 'legacy', taken)).toBe(stem);
		expect(saves()).toEqual([stem]);
		expect(get(openDialogs)).toEqual([]);
	});

	it.each([
		[
			'a taken module name',
			'Pumpe',
			'A configuration named "Pumpe" already exists. Please choose a different name.'
		],
		['a refused module name', 'Pumpe/2', 'Name "Pumpe/2" contains invalid characters.']
	])('%s opens the dialog with the proposal and the reason', async (_, moduleName, reason) => {
		useShell((_, args) => {
			const { name } = args as { name: string };
			return name.includes('/') ? Promise.reject(unsafe(name)) : Promise.resolve(null);
		});
		const done = storeImport(legacy(moduleName), 'legacy', taken);
		const dialog = await nameDialog();
		expect(dialog.question).toMatchObject({
			title: 'Store converted configuration',
			value: moduleName
		});
		expect(dialog.error).toBe(reason);
		expect(await typeName('Pumpe 2')).toBeNull();
		expect(await done).toBe('Pumpe 2');
		expect(saves().at(-1)).toBe('Pumpe 2');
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
