import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from './bridge';
import {
	cancelDialog,
	confirmDialog,
	confirmReview,
	openDialogs,
	type OpenDialog
} from './components/Dialog/dialogs';
import { flash, flashAgain, restoreBackup } from './flash';
import { loadNote } from './loaded';
import {
	adapterWait,
	channelDirty,
	connection,
	deviceChannels,
	deviceWatchdog,
	editedChannels,
	editedName,
	editedWatchdog,
	flashBackup,
	flashDone,
	flashRunning,
	lastError,
	lastErrorText,
	module,
	resetModuleState,
	stopWaiting,
	watchForAnswer
} from './state';
import { flashFlow } from './state/flash.svelte';
import { noteReport } from './state/notices';
import { FakeShell } from './testing/fake-shell';
import { blink, channel } from './testing/channels';
import { CHANNEL_COUNT, type StoredConfig } from './types';

const summary = {
	file: { name: 'v2.hex', size: 4096, records: 120 },
	port: '/dev/ttyUSB0',
	backup: 'before-flash'
};

let shell: FakeShell;
/** What the file choice answers: a summary, or false/null when no file was chosen. */
let chosen: unknown;
/** How the flash itself ends. */
let flashed: () => Promise<unknown>;
/** What the core kept of a flash that did not finish. */
let unfinished: unknown;

const commands = () => shell.calls.map((c) => [c.cmd, c.args]);

beforeEach(() => {
	shell = new FakeShell();
	chosen = summary;
	flashed = () => Promise.resolve({ flashed: true, backup: 'before-flash' });
	unfinished = null;
	shell.reply = (cmd, args) => {
		if (cmd === 'unfinished_flash') return Promise.resolve(unfinished);
		if (cmd !== 'flash_firmware') return Promise.resolve(null);
		if (args !== undefined && 'confirm' in args) return Promise.resolve(chosen);
		if ((args as { confirmed: boolean }).confirmed) return flashed();
		return Promise.resolve(true);
	};
	setBridge(shell);
	connection.set({ status: 'connected', port: '/dev/ttyUSB0' });
});

afterEach(() => {
	for (const dialog of get(openDialogs)) cancelDialog(dialog.id);
	resetModuleState();
	stopWaiting();
	lastError.set(null);
	flashDone.set(false);
	flashBackup.set(null);
	flashFlow.diagnosis = null;
	flashFlow.restored = null;
	flashFlow.unfinished = null;
});

async function confirmation(): Promise<number> {
	await vi.waitUntil(() => get(openDialogs).at(-1)?.kind === 'question');
	return get(openDialogs).at(-1)!.id;
}

describe('flash', () => {
	it.each([
		['no file chosen', false],
		['the chooser closed', null]
	])('%s: back to idle without a question or a message', async (_, answer) => {
		chosen = answer;
		await flash();
		expect(get(openDialogs)).toEqual([]);
		expect(commands()).toEqual([['flash_firmware', { confirm: { model: '', backup: null } }]]);
		expect([flashFlow.choosing, get(flashRunning), lastErrorText()]).toEqual([false, false, null]);
	});

	it('a declined confirmation drops the file and sends nothing to the module', async () => {
		const done = flash();
		const id = await confirmation();
		expect(flashFlow.choosing).toBe(true);
		cancelDialog(id);
		await done;
		expect(commands().map(([cmd, args]) => [cmd, Object.keys(args ?? {})])).toEqual([
			['flash_firmware', ['confirm']],
			['flash_firmware', ['confirmed']]
		]);
		expect(shell.calls[1]!.args).toEqual({ confirmed: false });
		expect([flashFlow.choosing, get(flashRunning), get(flashDone)]).toEqual([false, false, false]);
	});

	it.each([
		['a module that answered before the flash', true],
		['a module that never answered', false]
	])('the bootloader search knows of %s', async (_, answered) => {
		watchForAnswer('/dev/ttyUSB0');
		if (answered) noteReport();
		const done = flash();
		await confirmDialog(await confirmation());
		await done;
		expect(flashFlow.answeredBefore).toBe(answered);
	});

	it('a confirmed flash keeps its backup and waits for the module to come back', async () => {
		let finish!: () => void;
		flashed = () =>
			new Promise((resolve) => (finish = () => resolve({ flashed: true, backup: 'before-flash' })));
		const done = flash();
		await confirmDialog(await confirmation());
		await vi.waitUntil(() => get(flashRunning));
		finish();
		await done;
		expect(get(flashRunning)).toBe(false);
		expect(get(flashDone)).toBe(true);
		expect(get(flashBackup)).toBe('before-flash');
		expect(get(adapterWait)).toMatchObject({ port: '/dev/ttyUSB0', cause: 'flash' });
		expect(lastErrorText()).toBeNull();
	});

	it('a failed flash is told and ends the running state', async () => {
		flashed = () => Promise.reject({ code: 'io', message: 'the port went away' });
		const done = flash();
		await confirmDialog(await confirmation());
		await done;
		expect(lastErrorText()).toBe('the port went away');
		expect([get(flashRunning), get(flashDone), get(adapterWait)]).toEqual([false, false, null]);
		expect(get(flashBackup)).toBeNull();
	});

	it('a failed flash that had stored its backup still offers it', async () => {
		flashed = () =>
			Promise.reject({
				code: 'flash_no_bootloader',
				message: 'no bootloader',
				values: { backup: 'before-flash' }
			});
		const done = flash();
		await confirmDialog(await confirmation());
		await done;
		expect([get(flashDone), get(flashBackup)]).toEqual([false, 'before-flash']);
	});

	it('a flash left unfinished is flashed again without a connection, and its backup then offered', async () => {
		flashed = () => Promise.reject({ code: 'flash_bad_response', message: 'unexpected response' });
		unfinished = summary;
		const done = flash();
		await confirmDialog(await confirmation());
		await done;
		expect(flashFlow.unfinished).toEqual(summary);
		// The flash took the port: the link is gone, and the kept file goes to its port.
		resetModuleState();
		shell.calls.length = 0;
		flashed = () => Promise.resolve({ flashed: true, backup: 'before-flash' });
		await flashAgain();
		// Nothing was heard on the port since the module was left in its bootloader.
		expect(flashFlow.answeredBefore).toBe(false);
		expect(get(openDialogs)).toEqual([]);
		expect(commands()).toEqual([['flash_firmware', { confirmed: true }]]);
		expect(flashFlow.unfinished).toBeNull();
		expect(get(flashBackup)).toBe('before-flash');
		expect(get(adapterWait)).toMatchObject({ port: '/dev/ttyUSB0', cause: 'flash' });
	});

	it('without a kept file there is nothing to flash again', async () => {
		await flashAgain();
		expect(commands()).toEqual([]);
	});
});

describe('restore the backup', () => {
	const blank = channel({ func: 'null' });
	/** The backup: the module before the flash, channel 2 blinking, the watchdog at 5 s. */
	const stored: StoredConfig = {
		version: 1,
		module_name: 'Bench module',
		channels: Array.from({ length: CHANNEL_COUNT }, (_, i) => (i === 2 ? blink : blank)),
		watchdog: { timeout_tenths: 50, outputs: 1 }
	};

	/** The module after the flash: every channel off, the watchdog at 0, the name kept. */
	function flashedModule(channels = Array.from({ length: CHANNEL_COUNT }, () => blank)) {
		module.set({ name: 'Bench module' });
		deviceChannels.set(channels);
		editedChannels.set(channels);
		deviceWatchdog.set({ timeout_tenths: 0, outputs: 0 });
		editedWatchdog.set({ timeout_tenths: 0, outputs: 0 });
		editedName.set('Bench module');
	}

	beforeEach(() => {
		flashBackup.set('backup R8IOA');
		shell.reply = (cmd) => Promise.resolve(cmd === 'load_config' ? stored : null);
	});

	async function reviewOnTop(): Promise<Extract<OpenDialog, { kind: 'review' }>> {
		await vi.waitUntil(() => get(openDialogs).at(-1)?.kind === 'review');
		return get(openDialogs).at(-1) as Extract<OpenDialog, { kind: 'review' }>;
	}

	it('loads it into the editors first; Cancel leaves it there with the note of the load, and the offer stays', async () => {
		flashedModule();
		const done = restoreBackup();
		const dialog = await reviewOnTop();
		expect(flashFlow.restoring).toBe(true);
		expect(get(channelDirty).flatMap((d, i) => (d ? [i] : []))).toEqual([2]);
		expect(get(loadNote)?.summary).toEqual({
			channels: [2],
			watchdog: true,
			switched: { to: 'on', timeoutTenths: 50 }
		});
		cancelDialog(dialog.id);
		await done;
		expect(shell.calls.filter((c) => c.cmd.startsWith('write_'))).toEqual([]);
		expect(get(editedChannels)[2]).toEqual(blink);
		expect(get(editedWatchdog)).toEqual(stored.watchdog);
		expect(get(loadNote)).not.toBeNull();
		expect([get(flashBackup), flashFlow.restored, flashFlow.restoring]).toEqual([
			'backup R8IOA',
			{ name: 'backup R8IOA', kind: 'loaded' },
			false
		]);
	});

	it('confirmed, it is written and no longer offered', async () => {
		flashedModule();
		// The module takes what comes, restarts and reports the backup's values.
		shell.reply = (cmd) => {
			if (cmd === 'write_channels') {
				shell.emit('module://write-progress', { kind: 'rebooting' });
				shell.emit('module://identity', { model: 'R8IO' });
			}
			if (cmd === 'query') {
				stored.channels.forEach((c, index) =>
					shell.emit('module://channel', { index, channel: c })
				);
				shell.emit('module://watchdog', stored.watchdog);
			}
			return Promise.resolve(cmd === 'load_config' ? stored : null);
		};
		const done = restoreBackup();
		confirmReview((await reviewOnTop()).id, []);
		await done;
		expect([get(flashBackup), get(loadNote)]).toEqual([null, null]);
		expect(flashFlow.restored).toEqual({
			name: 'backup R8IOA',
			kind: 'written',
			parts: { name: false, watchdog: true, channels: true }
		});
	});

	it('a module that kept its settings through the flash is told so, and nothing is sent', async () => {
		flashedModule(stored.channels);
		deviceWatchdog.set(stored.watchdog);
		await restoreBackup();
		expect(get(openDialogs)).toEqual([]);
		expect(shell.calls.map((c) => c.cmd)).toEqual(['load_config', 'plan_write', 'plan_write']);
		expect([get(flashBackup), flashFlow.restored, get(loadNote)]).toEqual([
			null,
			{ name: 'backup R8IOA', kind: 'same' },
			null
		]);
	});
});
