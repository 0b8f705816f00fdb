import { afterEach, describe, expect, it } from 'vitest';
import {
	cancelFlash,
	connect,
	connectedPort,
	createConfig,
	deleteConfig,
	disconnect,
	exportConfig,
	exportText,
	findMatchingConfigs,
	flashFirmware,
	importConfig,
	importLegacyConfig,
	invoke,
	isWireError,
	listConfigs,
	listUnreadableConfigs,
	listen,
	listPorts,
	listPresets,
	loadConfig,
	loadPreset,
	NO_BRIDGE,
	saveConfig,
	setBridge,
	writeChannels,
	writeName,
	writeWatchdog,
	type OrlanBridge
} from './bridge';
import { blink } from './testing/channels';
import { FakeShell } from './testing/fake-shell';

afterEach(() => setBridge(undefined));

describe('isWireError', () => {
	it.each([
		[{ code: 'not_connected', message: 'not connected' }, true],
		[
			{ code: 'could_not_open', message: 'x', values: { port: '/dev/ttyUSB0', detail: 'busy' } },
			true
		],
		[{ code: '', message: '' }, true],
		[{ code: 'not_connected' }, false],
		[{ message: 'not connected' }, false],
		[{ code: 1, message: 'not connected' }, false],
		[{ code: 'not_connected', message: null }, false],
		['invalid args `port` for command `connect`: missing field', false],
		[null, false],
		[undefined, false],
		[42, false],
		[['not_connected', 'not connected'], false]
	])('%j → %s', (value, expected) => {
		expect(isWireError(value)).toBe(expected);
	});

	it('accepts an Error that carries code and message', () => {
		expect(isWireError(Object.assign(new Error('boom'), { code: 'internal' }))).toBe(true);
	});
});

describe('invoke and listen through the shell', () => {
	it('passes command and arguments through and resolves with the result', async () => {
		const shell = new FakeShell();
		shell.reply = () => Promise.resolve({ ok: [1, 2] });
		setBridge(shell);

		await expect(invoke('save_config', { name: 'pump', config: { version: 1 } })).resolves.toEqual({
			ok: [1, 2]
		});
		await invoke('list_configs');
		expect(shell.calls).toEqual([
			{ cmd: 'save_config', args: { name: 'pump', config: { version: 1 } } },
			// Commands without arguments still send an (empty) argument object.
			{ cmd: 'list_configs', args: {} }
		]);
	});

	it('rejects with the error value exactly as the shell gave it', async () => {
		const wire = {
			code: 'could_not_open',
			message: 'could not open /dev/x: busy',
			values: { port: '/dev/x' }
		};
		const shell = new FakeShell();
		setBridge(shell);

		shell.reply = () => Promise.reject(wire);
		const err = await invoke('connect', { port: '/dev/x' }).catch((e: unknown) => e);
		expect(err).toBe(wire);

		shell.reply = () => Promise.reject('unknown command `nope`');
		await expect(invoke('nope')).rejects.toBe('unknown command `nope`');
	});

	it('turns a shell that throws instead of rejecting into a rejection', async () => {
		const shell = new FakeShell();
		shell.reply = () => {
			throw 'bridge gone';
		};
		setBridge(shell);
		await expect(invoke('ping')).rejects.toBe('bridge gone');
	});

	it('delivers payloads to a listener until it unlistens', () => {
		const shell = new FakeShell();
		setBridge(shell);
		const seen: string[] = [];
		const other: string[] = [];

		const stop = listen('serial://line', (line) => seen.push(line));
		listen('serial://line', (line) => other.push(line));
		shell.emit('serial://line', 'U1');
		shell.emit('serial://disconnected', '/dev/ttyUSB0');
		stop();
		shell.emit('serial://line', 'V2');

		expect(seen).toEqual(['U1']);
		expect(other).toEqual(['U1', 'V2']);
	});
});

describe('without the shell', () => {
	it.each([
		['no window.__ORLAN__', undefined],
		['bridge switched off', null]
	] as const)('%s: invoke rejects with a clear text, listen is a no-op', async (_, bridge) => {
		setBridge(bridge);
		await expect(invoke('list_ports')).rejects.toBe(NO_BRIDGE);
		await expect(listPorts()).rejects.toBe(NO_BRIDGE);
		const stop = listen('serial://line', () => {});
		expect(() => stop()).not.toThrow();
	});

	it('uses window.__ORLAN__ when no bridge was set', async () => {
		const shell = new FakeShell();
		shell.reply = () => Promise.resolve('/dev/ttyS0');
		(globalThis as { __ORLAN__?: OrlanBridge }).__ORLAN__ = shell;
		try {
			await expect(connectedPort()).resolves.toBe('/dev/ttyS0');
		} finally {
			delete (globalThis as { __ORLAN__?: OrlanBridge }).__ORLAN__;
		}
	});
});

describe('command wrappers', () => {
	const channels = Array.from({ length: 8 }, () => blink);
	const dirty = [true, false, false, false, false, false, false, true];
	const watchdog = { timeout_tenths: 50, outputs: 1 };
	const config = { version: 1, module_name: 'Pump', channels, watchdog };

	it.each([
		['list_ports', () => listPorts(), {}],
		['connect', () => connect('/dev/ttyUSB0'), { port: '/dev/ttyUSB0' }],
		['disconnect', () => disconnect(), {}],
		['connected_port', () => connectedPort(), {}],
		['write_channels', () => writeChannels(channels, dirty), { channels, dirty }],
		['write_watchdog', () => writeWatchdog(watchdog), { watchdog }],
		['write_name', () => writeName('Pump 2'), { name: 'Pump 2' }],
		['list_configs', () => listConfigs(), {}],
		['list_unreadable_configs', () => listUnreadableConfigs(), {}],
		['save_config', () => saveConfig('A1', config), { name: 'A1', config }],
		['create_config', () => createConfig('A1', config), { name: 'A1', config }],
		['load_config', () => loadConfig('A1'), { name: 'A1' }],
		['delete_config', () => deleteConfig('A1'), { name: 'A1' }],
		['export_config', () => exportConfig('A1'), { name: 'A1' }],
		[
			'export_text',
			() => exportText('a.csv', 'csv', 'x\r\n'),
			{ default_name: 'a.csv', filter: 'csv', text: 'x\r\n' }
		],
		['import_config', () => importConfig(), {}],
		['import_legacy_config', () => importLegacyConfig(), {}],
		['list_presets', () => listPresets(), {}],
		['load_preset', () => loadPreset('blinker'), { name: 'blinker' }],
		[
			'find_matching_configs',
			() => findMatchingConfigs(channels, watchdog),
			{ channels, watchdog }
		],
		['flash_firmware', () => flashFirmware(), {}],
		['cancel_flash', () => cancelFlash(), {}]
	] as const)(
		'%s: sends its arguments and passes result and failure through',
		async (cmd, call, args) => {
			const shell = new FakeShell();
			setBridge(shell);
			const result = { from: cmd };
			shell.reply = () => Promise.resolve(result);
			await expect(call()).resolves.toBe(result);
			expect(shell.calls).toEqual([{ cmd, args }]);

			const failure = { code: 'not_connected', message: 'not connected' };
			shell.reply = () => Promise.reject(failure);
			await expect(call()).rejects.toBe(failure);
		}
	);
});
