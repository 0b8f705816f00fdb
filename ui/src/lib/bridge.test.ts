import { afterEach, describe, expect, it } from 'vitest';
import {
	connect,
	connectedPort,
	disconnect,
	invoke,
	isWireError,
	listen,
	listPorts,
	NO_BRIDGE,
	setBridge,
	type OrlanBridge
} from './bridge';

/** A stand-in for the shell's `window.__ORLAN__`: records calls, answers through `reply`. */
class FakeShell implements OrlanBridge {
	calls: { cmd: string; args: object | undefined }[] = [];
	handlers = new Map<string, Set<(payload: unknown) => void>>();
	reply: (cmd: string, args: object | undefined) => Promise<unknown> = () => Promise.resolve(null);

	invoke(cmd: string, args?: object): Promise<unknown> {
		this.calls.push({ cmd, args });
		return this.reply(cmd, args);
	}

	listen(event: string, handler: (payload: unknown) => void): () => void {
		const set = this.handlers.get(event) ?? new Set();
		this.handlers.set(event, set);
		// Each subscription is its own entry, as the shell's are.
		const entry = (payload: unknown) => handler(payload);
		set.add(entry);
		return () => set.delete(entry);
	}

	emit(event: string, payload: unknown): void {
		for (const h of this.handlers.get(event) ?? []) h(payload);
	}
}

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

describe('link commands', () => {
	it.each([
		[
			'listPorts',
			() => listPorts(),
			'list_ports',
			{},
			[{ name: '/dev/ttyUSB0', description: 'FT232R' }]
		],
		['connect', () => connect('/dev/ttyUSB0'), 'connect', { port: '/dev/ttyUSB0' }, undefined],
		['disconnect', () => disconnect(), 'disconnect', {}, undefined],
		['connectedPort', () => connectedPort(), 'connected_port', {}, null]
	] as const)('%s calls %s', async (_, call, cmd, args, result) => {
		const shell = new FakeShell();
		shell.reply = () => Promise.resolve(result ?? null);
		setBridge(shell);
		await expect(call()).resolves.toEqual(result);
		expect(shell.calls).toEqual([{ cmd, args }]);
	});
});
