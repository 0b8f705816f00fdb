import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setBridge } from '../bridge';
import { blink, channel } from '../testing/channels';
import { FakeShell } from '../testing/fake-shell';
import type { Channel, ModuleInfo, Watchdog } from '../types';
import {
	anyChannelDirty,
	applyConfigToEditor,
	channelDirty,
	channelsEqual,
	commitChannelEdits,
	commitNameEdit,
	commitWatchdogEdits,
	connection,
	copyChannel,
	deviceChannels,
	deviceWatchdog,
	discardChannelEdits,
	discardNameEdit,
	discardWatchdogEdits,
	droppedEdits,
	editedChannels,
	editedName,
	editedWatchdog,
	expectDisconnect,
	flashProgress,
	inputs,
	keptEdits,
	onMaskReports,
	lastError,
	lastErrorText,
	module,
	nameDirty,
	outputs,
	resetModuleState,
	setChannelEdit,
	setNameEdit,
	setWatchdogEdit,
	subscribeToCore,
	watchdogDirty,
	watchdogsEqual,
	writeProgress,
	type MaskReport
} from './index';

const direct = channel({ inputs: 1 });
const identity: ModuleInfo = {
	model: 'AB12',
	suffix: 'X',
	connector: 'B',
	firmware: '',
	serial: [0, 0, 0, 0, 0, 0],
	name: ''
};

let shell: FakeShell;
let unsubscribe: () => void;

beforeEach(() => {
	shell = new FakeShell();
	setBridge(shell);
	unsubscribe = subscribeToCore();
});

afterEach(() => {
	unsubscribe();
	resetModuleState();
	droppedEdits.set(null);
	lastError.set(null);
	setBridge(undefined);
});

const channelEvent = (index: number, channel: Channel) =>
	shell.emit('module://channel', { index, channel: structuredClone(channel) });

describe('equality', () => {
	const changed = (change: (c: Channel) => void) => {
		const c = structuredClone(blink);
		change(c);
		return c;
	};

	it.each([
		['both null', null, null, true],
		['null and a channel', null, blink, false],
		['a channel and null', blink, null, false],
		['same values, other records', blink, structuredClone(blink), true],
		['func', blink, changed((c) => (c.func = 'period')), false],
		['inputs', blink, changed((c) => (c.inputs = 7)), false],
		['negate', blink, changed((c) => (c.negate = 1)), false],
		['t1.value', blink, changed((c) => (c.t1.value = 6)), false],
		['t1.base', blink, changed((c) => (c.t1.base = 's')), false],
		['t2.value', blink, changed((c) => (c.t2.value = 3)), false],
		['t2.base', blink, changed((c) => (c.t2.base = 'min')), false],
		['an extra field', blink, { ...blink, extra: 1 } as Channel, true]
	])('channels: %s', (_, a, b, equal) => {
		expect(channelsEqual(a, b)).toBe(equal);
	});

	it.each([
		[null, null, true],
		[null, { timeout_tenths: 0, outputs: 0 }, false],
		[{ timeout_tenths: 50, outputs: 1 }, null, false],
		[{ timeout_tenths: 50, outputs: 1 }, { timeout_tenths: 50, outputs: 1 }, true],
		[{ timeout_tenths: 50, outputs: 1 }, { timeout_tenths: 55, outputs: 1 }, false],
		[{ timeout_tenths: 50, outputs: 1 }, { timeout_tenths: 50, outputs: 3 }, false]
	] as [Watchdog | null, Watchdog | null, boolean][])('watchdogs %j and %j: %s', (a, b, equal) => {
		expect(watchdogsEqual(a, b)).toBe(equal);
	});

	it('copyChannel keeps exactly the five fields, in new records', () => {
		const source = { ...structuredClone(blink), index: 2 } as Channel;
		const copy = copyChannel(source);
		expect(copy).toEqual(blink);
		expect(Object.keys(copy).sort()).toEqual(['func', 'inputs', 'negate', 't1', 't2']);
		expect(copy.t1).not.toBe(source.t1);
		expect(copy.t2).not.toBe(source.t2);
	});
});

describe('refresh rule', () => {
	it('a first channel report fills both sides with separate records', () => {
		channelEvent(2, blink);
		expect(get(deviceChannels)[2]).toEqual(blink);
		expect(get(editedChannels)[2]).toEqual(blink);
		expect(get(editedChannels)[2]).not.toBe(get(deviceChannels)[2]);
		expect(get(editedChannels)[2]!.t1).not.toBe(get(deviceChannels)[2]!.t1);
		expect(get(channelDirty)).toEqual(Array(8).fill(false));
		expect(get(deviceChannels)[0]).toBeNull();
	});

	it('a report equal to the edit replaces it and clears the mark', () => {
		channelEvent(2, direct);
		setChannelEdit(2, structuredClone(blink));
		expect(get(channelDirty)[2]).toBe(true);

		channelEvent(2, blink);
		expect(get(channelDirty)[2]).toBe(false);
		expect(get(anyChannelDirty)).toBe(false);
	});

	it('a report that differs keeps the edit, also of a channel the user never touched', () => {
		channelEvent(1, direct);
		channelEvent(2, direct);
		setChannelEdit(1, structuredClone(blink));

		channelEvent(1, { ...direct, inputs: 8 });
		channelEvent(2, blink);

		expect(get(editedChannels)[1]).toEqual(blink);
		expect(get(editedChannels)[2]).toEqual(direct);
		expect(get(deviceChannels)[2]).toEqual(blink);
		expect(get(channelDirty)).toEqual([false, true, true, false, false, false, false, false]);
		expect(get(anyChannelDirty)).toBe(true);
	});

	it('watchdog: taken while empty or equal, an edit that differs stays', () => {
		shell.emit('module://watchdog', { timeout_tenths: 50, outputs: 0 });
		expect(get(editedWatchdog)).toEqual({ timeout_tenths: 50, outputs: 0 });
		expect(get(editedWatchdog)).not.toBe(get(deviceWatchdog));
		expect(get(watchdogDirty)).toBe(false);

		setWatchdogEdit({ timeout_tenths: 100, outputs: 3 });
		shell.emit('module://watchdog', { timeout_tenths: 60, outputs: 0 });
		expect(get(editedWatchdog)).toEqual({ timeout_tenths: 100, outputs: 3 });
		expect(get(watchdogDirty)).toBe(true);

		shell.emit('module://watchdog', { timeout_tenths: 100, outputs: 3 });
		expect(get(watchdogDirty)).toBe(false);
	});

	it('name: taken while the edit is empty or equal, an edit that differs stays', () => {
		shell.emit('module://name', 'Pump 1');
		expect(get(editedName)).toBe('Pump 1');
		expect(get(nameDirty)).toBe(false);

		editedName.set('Lift');
		shell.emit('module://name', 'Pump 2');
		expect(get(editedName)).toBe('Lift');
		expect(get(module)?.name).toBe('Pump 2');
		expect(get(nameDirty)).toBe(true);

		shell.emit('module://name', 'Lift');
		expect(get(nameDirty)).toBe(false);
	});
});

describe('module record', () => {
	it.each([
		['module://version', '1.4', { firmware: '1.4' }],
		['module://serial', [0, 0, 1, 35, 69, 103], { serial: [0, 0, 1, 35, 69, 103] }],
		['module://name', 'Pump 2', { name: 'Pump 2' }]
	])('%s without a module makes a record of that field alone', (event, payload, record) => {
		shell.emit(event, payload);
		expect(get(module)).toEqual(record);
	});

	it('an identity replaces the record whole, so a name read before it shows as modified', () => {
		shell.emit('module://version', '1.4');
		shell.emit('module://name', 'Pump 2');
		shell.emit('module://identity', identity);
		expect(get(module)).toEqual(identity);
		expect(get(module)).not.toBe(identity);
		expect(get(nameDirty)).toBe(true);

		shell.emit('module://version', '2.0');
		shell.emit('module://serial', [1, 2, 3, 4, 5, 6]);
		shell.emit('module://name', 'Pump 2');
		expect(get(module)).toEqual({
			...identity,
			firmware: '2.0',
			serial: [1, 2, 3, 4, 5, 6],
			name: 'Pump 2'
		});
		expect(get(nameDirty)).toBe(false);
	});
});

describe('other events', () => {
	it('write progress is kept until "done" clears it', () => {
		shell.emit('module://write-progress', { kind: 'writing', index: 3 });
		expect(get(writeProgress)).toEqual({ kind: 'writing', index: 3 });
		shell.emit('module://write-progress', { kind: 'rebooting' });
		expect(get(writeProgress)).toEqual({ kind: 'rebooting' });
		shell.emit('module://write-progress', { kind: 'done' });
		expect(get(writeProgress)).toBeNull();
	});

	it('live values, flash progress and parse errors go to their stores', () => {
		shell.emit('module://inputs', 18);
		shell.emit('module://outputs', 255);
		shell.emit('flash://progress', { current: 50, total: 200 });
		shell.emit('module://parse-error', 'malformed S response: expected 8 bytes, got 1');
		shell.emit('module://alive', null);
		expect(get(inputs)).toBe(18);
		expect(get(outputs)).toBe(255);
		expect(get(flashProgress)).toEqual({ current: 50, total: 200 });
		expect(lastErrorText()).toBe('malformed S response: expected 8 bytes, got 1');
	});

	it('a disconnect the user asked for empties every module store but keeps the error shown', () => {
		connection.set({ status: 'connected', port: '/dev/ttyUSB0' });
		const release = expectDisconnect('/dev/ttyUSB0');
		shell.emit('module://identity', identity);
		shell.emit('module://name', 'Pump');
		channelEvent(0, blink);
		setChannelEdit(0, structuredClone(direct));
		shell.emit('module://watchdog', { timeout_tenths: 50, outputs: 0 });
		shell.emit('module://inputs', 1);
		shell.emit('module://outputs', 2);
		shell.emit('module://write-progress', { kind: 'rebooting' });
		shell.emit('flash://progress', { current: 1, total: 2 });
		lastError.set(() => 'Write failed: EIO');

		shell.emit('serial://disconnected', '/dev/ttyUSB0');
		release();

		expect(get(connection)).toEqual({ status: 'disconnected' });
		expect(get(module)).toBeNull();
		expect(get(inputs)).toBeNull();
		expect(get(outputs)).toBeNull();
		expect(get(deviceChannels)).toEqual(Array(8).fill(null));
		expect(get(editedChannels)).toEqual(Array(8).fill(null));
		expect(get(deviceWatchdog)).toBeNull();
		expect(get(editedWatchdog)).toBeNull();
		expect(get(editedName)).toBe('');
		expect(get(writeProgress)).toBeNull();
		expect(get(flashProgress)).toBeNull();
		expect([get(anyChannelDirty), get(watchdogDirty), get(nameDirty)]).toEqual([
			false,
			false,
			false
		]);
		expect(lastErrorText()).toBe('Write failed: EIO');
	});
});

describe('edit operations', () => {
	beforeEach(() => {
		channelEvent(0, direct);
		channelEvent(1, direct);
		shell.emit('module://watchdog', { timeout_tenths: 50, outputs: 0 });
		shell.emit('module://identity', identity);
		shell.emit('module://name', 'Pump');
	});

	it('discard puts the module values back; commit makes the edits the module values', () => {
		setChannelEdit(0, structuredClone(blink));
		setWatchdogEdit({ timeout_tenths: 10, outputs: 1 });
		editedName.set('Lift');
		discardChannelEdits();
		discardWatchdogEdits();
		discardNameEdit();
		expect([get(anyChannelDirty), get(watchdogDirty), get(nameDirty)]).toEqual([
			false,
			false,
			false
		]);
		expect(get(editedChannels)[0]).not.toBe(get(deviceChannels)[0]);

		setChannelEdit(0, structuredClone(blink));
		setWatchdogEdit({ timeout_tenths: 10, outputs: 1 });
		editedName.set('Lift');
		commitChannelEdits(get(editedChannels), get(channelDirty));
		commitWatchdogEdits(get(editedWatchdog)!);
		commitNameEdit(get(editedName));
		expect(get(deviceChannels)[0]).toEqual(blink);
		expect(get(deviceChannels)[0]).not.toBe(get(editedChannels)[0]);
		expect(get(deviceWatchdog)).toEqual({ timeout_tenths: 10, outputs: 1 });
		expect(get(module)).toEqual({ ...identity, name: 'Lift' });
		expect([get(anyChannelDirty), get(watchdogDirty), get(nameDirty)]).toEqual([
			false,
			false,
			false
		]);
	});

	it('commitNameEdit leaves a missing module missing', () => {
		module.set(null);
		editedName.set('Lift');
		commitNameEdit('Lift');
		expect(get(module)).toBeNull();
	});

	it('a write takes what it sent as the module values; edits made meanwhile stay edits', () => {
		// What each write sends, taken when it starts.
		setChannelEdit(0, structuredClone(blink));
		setChannelEdit(1, channel({ inputs: 2 }));
		const sentChannels = get(editedChannels);
		const written = [true, false, false, false, false, false, false, false];
		setWatchdogEdit({ timeout_tenths: 10, outputs: 1 });
		const sentWatchdog = get(editedWatchdog)!;
		editedName.set('Lift');
		const sentName = get(editedName);

		// Edits while the writes run.
		setChannelEdit(0, channel({ inputs: 4 }));
		setWatchdogEdit({ timeout_tenths: 20, outputs: 1 });
		editedName.set('Lift 2');

		commitChannelEdits(sentChannels, written);
		commitWatchdogEdits(sentWatchdog);
		commitNameEdit(sentName);

		expect(get(deviceChannels)[0]).toEqual(blink);
		expect(get(deviceChannels)[0]).not.toBe(sentChannels[0]);
		// Not written (unchecked in the review): the module value stays, the edit too.
		expect(get(deviceChannels)[1]).toEqual(direct);
		expect(get(editedChannels).slice(0, 2)).toEqual([
			channel({ inputs: 4 }),
			channel({ inputs: 2 })
		]);
		expect(get(channelDirty).slice(0, 3)).toEqual([true, true, false]);
		expect(get(deviceWatchdog)).toEqual({ timeout_tenths: 10, outputs: 1 });
		expect(get(watchdogDirty)).toBe(true);
		expect(get(module)?.name).toBe('Lift');
		expect(get(nameDirty)).toBe(true);

		// An edit back to what was sent is no edit any more.
		setChannelEdit(0, structuredClone(blink));
		expect(get(channelDirty)[0]).toBe(false);
	});

	it('a loaded configuration goes to the edited side only, as copies', () => {
		const config = {
			version: 1,
			module_name: 'Other',
			channels: [blink, direct, direct, direct, direct, direct, direct, direct],
			watchdog: { timeout_tenths: 50, outputs: 4 }
		};
		applyConfigToEditor(config);

		expect(get(channelDirty)).toEqual([true, false, true, true, true, true, true, true]);
		expect(get(watchdogDirty)).toBe(true);
		expect(get(deviceChannels)[0]).toEqual(direct);
		expect(get(editedChannels)[0]).toEqual(blink);
		expect(get(editedChannels)[0]).not.toBe(config.channels[0]);
		expect(get(editedChannels)[0]!.t1).not.toBe(blink.t1);
		expect(get(editedWatchdog)).not.toBe(config.watchdog);
	});
});

describe('a batch of live reports', () => {
	it('goes into each store once, every report passed on in order with its time', () => {
		const seen: MaskReport[] = [];
		const stopSeeing = onMaskReports((reports) => seen.push(...reports));
		const takes: (number | null)[] = [];
		const stopTaking = inputs.subscribe((mask) => takes.push(mask));
		// A pulse of input 1 shorter than a frame, between two reports of the outputs.
		shell.emitBatch([
			{ event: 'module://inputs', payload: 1, time: 1000 },
			{ event: 'module://outputs', payload: 4, time: 1001 },
			{ event: 'module://inputs', payload: 3, time: 1004 },
			{ event: 'module://inputs', payload: 1, time: 1007 }
		]);
		stopTaking();
		stopSeeing();
		expect(takes).toEqual([null, 1]);
		expect(get(outputs)).toBe(4);
		expect(seen).toEqual([
			{ kind: 'inputs', time: 1000, mask: 1 },
			{ kind: 'outputs', time: 1001, mask: 4 },
			{ kind: 'inputs', time: 1004, mask: 3 },
			{ kind: 'inputs', time: 1007, mask: 1 }
		]);
	});

	it('keeps its order with the other events of the batch', () => {
		connection.set({ status: 'connected', port: '/dev/ttyUSB0' });
		const seen: MaskReport[] = [];
		const stopSeeing = onMaskReports((reports) => seen.push(...reports));
		const unlisten = expectDisconnect('/dev/ttyUSB0');
		// The reports before the end of the connection are no longer true after it; the one
		// after it is.
		shell.emitBatch([
			{ event: 'module://inputs', payload: 6, time: 2000 },
			{ event: 'serial://disconnected', payload: '/dev/ttyUSB0', time: 2001 },
			{ event: 'module://inputs', payload: 2, time: 2002 }
		]);
		unlisten();
		stopSeeing();
		expect(seen.map((r) => r.mask)).toEqual([6, null, null, 2]);
		expect(get(inputs)).toBe(2);
		expect(get(outputs)).toBeNull();
	});
});

describe('subscribeToCore', () => {
	it('subscribes to the thirteen events once, however often it is called', () => {
		expect(shell.listenerCount()).toBe(13);
		expect(subscribeToCore()).toBe(unsubscribe);
		expect(shell.listenerCount()).toBe(13);

		unsubscribe();
		expect(shell.listenerCount()).toBe(0);
		shell.emit('module://inputs', 5);
		expect(get(inputs)).toBeNull();

		unsubscribe = subscribeToCore();
		expect(shell.listenerCount()).toBe(13);
		shell.emit('module://inputs', 5);
		expect(get(inputs)).toBe(5);
	});
});

describe('edits kept through a lost connection', () => {
	const PORT = '/dev/ttyUSB0';
	const SERIAL = [0, 0, 1, 35, 69, 103];
	const watchdog = { timeout_tenths: 50, outputs: 1 };
	const edited = channel({ inputs: 0x0f });

	/** The report set of a module, as it comes after a connect. */
	function reports(
		who: { model?: string; serial?: number[] } = {},
		channels: Channel[] = Array.from({ length: 8 }, (_, i) => (i === 2 ? blink : direct))
	) {
		shell.emit('module://identity', { ...identity, model: who.model ?? identity.model });
		shell.emit('module://serial', who.serial ?? SERIAL);
		shell.emit('module://name', 'Pump');
		channels.forEach((c, i) => channelEvent(i, c));
		shell.emit('module://watchdog', watchdog);
	}

	/** Connected, read, with edits on channels 1 and 2, the watchdog and the name; then lost. */
	function editThenLose() {
		connection.set({ status: 'connected', port: PORT });
		reports();
		setChannelEdit(1, structuredClone(edited));
		setChannelEdit(2, structuredClone(edited));
		setWatchdogEdit({ timeout_tenths: 100, outputs: 1 });
		setNameEdit('Pump 2');
		shell.emit('serial://disconnected', PORT);
	}

	it('keeps only the unwritten edits while disconnected, and nothing of the device side', () => {
		editThenLose();
		expect(get(connection)).toEqual({ status: 'disconnected' });
		expect(get(deviceChannels)).toEqual(Array(8).fill(null));
		expect(get(editedChannels)).toEqual([null, edited, edited, null, null, null, null, null]);
		expect(get(editedWatchdog)).toEqual({ timeout_tenths: 100, outputs: 1 });
		expect(get(editedName)).toBe('Pump 2');
		expect(get(keptEdits)).toEqual({ port: PORT, model: 'AB12', suffix: 'X', serial: SERIAL });
	});

	it('the same module reporting again does not overwrite them; what it now holds is no edit', () => {
		editThenLose();
		connection.set({ status: 'connected', port: PORT });
		// Channel 1 had gone out before the loss: the module reports the edit as its own.
		reports({}, [direct, edited, blink, direct, direct, direct, direct, direct]);

		expect(get(editedChannels)).toEqual([
			direct,
			edited,
			edited,
			direct,
			direct,
			direct,
			direct,
			direct
		]);
		expect(get(channelDirty)).toEqual([false, false, true, false, false, false, false, false]);
		expect(get(editedWatchdog)).toEqual({ timeout_tenths: 100, outputs: 1 });
		expect(get(watchdogDirty)).toBe(true);
		expect(get(editedName)).toBe('Pump 2');
		expect(get(nameDirty)).toBe(true);
		expect(get(keptEdits)).toBeNull();
		expect(get(droppedEdits)).toBeNull();
	});

	it.each<[string, () => void]>([
		['another serial number', () => reports({ serial: [9, 9, 9, 9, 9, 9] })],
		['another model', () => reports({ model: 'ZZ99' })]
	])('another module (%s) does not inherit them, and that is said', (_, answer) => {
		editThenLose();
		connection.set({ status: 'connected', port: PORT });
		answer();
		expect(get(editedChannels)).toEqual(get(deviceChannels));
		expect([get(anyChannelDirty), get(watchdogDirty), get(nameDirty)]).toEqual([
			false,
			false,
			false
		]);
		expect(get(droppedEdits)).toBe(PORT);
	});

	it('a connection on another port drops them before its module reports', () => {
		editThenLose();
		connection.set({ status: 'connected', port: '/dev/ttyUSB1' });
		expect(get(editedChannels)).toEqual(Array(8).fill(null));
		expect(get(editedWatchdog)).toBeNull();
		expect(get(editedName)).toBe('');
		expect(get(droppedEdits)).toBe(PORT);
	});

	it('lost again before the module said who it is, they stay kept for the module known before', () => {
		editThenLose();
		connection.set({ status: 'connected', port: PORT });
		shell.emit('serial://disconnected', PORT);
		expect(get(keptEdits)).toEqual({ port: PORT, model: 'AB12', suffix: 'X', serial: SERIAL });
		connection.set({ status: 'connected', port: PORT });
		reports({ serial: [9, 9, 9, 9, 9, 9] });
		expect(get(droppedEdits)).toBe(PORT);
	});
});
