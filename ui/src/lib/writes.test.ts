import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from './bridge';
import {
	cancelDialog,
	confirmReview,
	openDialogs,
	type OpenDialog
} from './components/Dialog/dialogs';
import {
	channelDirty,
	channelsBeingWritten,
	applyConfigToEditor,
	connection,
	deviceChannels,
	deviceWatchdog,
	editedChannels,
	editedName,
	editedWatchdog,
	markFieldInvalid,
	resetModuleState,
	setChannelEdit,
	setNameEdit,
	setWatchdogEdit,
	subscribeToCore,
	watchdogDirty
} from './state';
import { blink, channel } from './testing/channels';
import { FakeShell } from './testing/fake-shell';
import { CHANNEL_COUNT, type Channel, type Watchdog } from './types';
import { channelVerification, nameVerification, watchdogVerification } from './verify';
import { writeAccount } from './writeAccount';
import {
	RESTART_GRACE_MS,
	finishWrite as finishTheWrite,
	reviewAndWriteChannels,
	reviewAndWriteWatchdog,
	writeInOneGo,
	writeNameAndVerify,
	type WholeConfig
} from './writes';

const direct = channel({ inputs: 1 });
const IDENTITY = {
	model: 'R8IO',
	suffix: 'A',
	connector: '8',
	firmware: '',
	serial: [0, 0, 0, 0, 0, 0],
	name: ''
};

let shell: FakeShell;
let unsubscribe: () => void;
/** What the module holds; a query reports it. */
let held: { channels: Channel[]; watchdog: Watchdog };
/** Ends the pending write command. */
let finishWrite: () => void;

function reportAll() {
	held.channels.forEach((c, index) => shell.emit('module://channel', { index, channel: c }));
	shell.emit('module://watchdog', held.watchdog);
}

beforeEach(() => {
	shell = new FakeShell();
	held = {
		channels: Array.from({ length: CHANNEL_COUNT }, () => direct),
		watchdog: { timeout_tenths: 50, outputs: 1 }
	};
	shell.reply = (cmd) => {
		if (cmd === 'query') {
			reportAll();
			return Promise.resolve(null);
		}
		if (cmd === 'write_channels') {
			// The reset, and the module announcing itself after it.
			return new Promise(
				(resolve) =>
					(finishWrite = () => {
						shell.emit('module://write-progress', { kind: 'rebooting' });
						shell.emit('module://identity', IDENTITY);
						resolve(null);
					})
			);
		}
		if (cmd === 'write_watchdog') {
			return new Promise((resolve) => (finishWrite = () => resolve(null)));
		}
		return Promise.resolve(null);
	};
	setBridge(shell);
	unsubscribe = subscribeToCore();
	connection.set({ status: 'connected', port: '/dev/ttyUSB0' });
	reportAll();
});

afterEach(() => {
	for (const dialog of get(openDialogs)) cancelDialog(dialog.id);
	unsubscribe();
	resetModuleState();
	writeAccount.set(null);
});

async function reviewOnTop(): Promise<Extract<OpenDialog, { kind: 'review' }>> {
	await vi.waitUntil(() => get(openDialogs).at(-1)?.kind === 'review');
	return get(openDialogs).at(-1) as Extract<OpenDialog, { kind: 'review' }>;
}

const sentCommand = (cmd: string) => shell.calls.find((c) => c.cmd === cmd);

describe('a field that refuses what was typed', () => {
	// "Write again" after a check calls the same functions as Write: neither gets past it.
	it.each([
		['channels', reviewAndWriteChannels],
		['watchdog', reviewAndWriteWatchdog]
	] as const)('holds back a %s write before the review', async (_, write) => {
		setChannelEdit(2, blink);
		setWatchdogEdit({ timeout_tenths: 15, outputs: 1 });
		markFieldInvalid('ch3-t1', true);
		try {
			await write();
		} finally {
			markFieldInvalid('ch3-t1', false);
		}
		expect(shell.calls.map((c) => c.cmd)).toEqual([]);
		expect(get(openDialogs)).toEqual([]);
	});
});

describe('channel write', () => {
	it('Cancel in the review sends nothing and keeps the edits', async () => {
		setChannelEdit(2, blink);
		const done = reviewAndWriteChannels();
		const dialog = await reviewOnTop();
		expect(dialog.question.channels.map((c) => c.index)).toEqual([2]);
		cancelDialog(dialog.id);
		await done;
		// Only the core's change list was asked for; nothing went to the module.
		expect(shell.calls.map((c) => c.cmd)).toEqual(['plan_write']);
		expect(get(channelDirty)[2]).toBe(true);
	});

	it('a review without rows writes nothing and says nothing about a check', async () => {
		setChannelEdit(2, blink);
		shell.plan = () => [];
		const done = reviewAndWriteChannels();
		const dialog = await reviewOnTop();
		expect(dialog.question.channels).toEqual([]);
		confirmReview(dialog.id, []);
		await done;
		expect(shell.calls.map((c) => c.cmd)).toEqual(['plan_write']);
		expect(get(channelVerification)).toBeNull();
	});

	it('asks the core for the changes of exactly the edited channels against the module', async () => {
		setChannelEdit(2, blink);
		const done = reviewAndWriteChannels();
		cancelDialog((await reviewOnTop()).id);
		await done;
		const args = sentCommand('plan_write')!.args as {
			current: { channels: Channel[] };
			wanted: { channels: Channel[] };
		};
		expect(args.current.channels).toEqual(held.channels);
		expect(args.wanted.channels[2]).toEqual(blink);
		expect(Object.keys(args.wanted)).toEqual(['channels']);
	});

	it('writes only the checked channels and takes what it sent; edits made meanwhile stay edits', async () => {
		const five = channel({ inputs: 0x20 });
		setChannelEdit(2, blink);
		setChannelEdit(5, five);
		const done = reviewAndWriteChannels();
		const dialog = await reviewOnTop();
		expect(dialog.question.channels.map((c) => c.index)).toEqual([2, 5]);
		confirmReview(dialog.id, [2]);

		await vi.waitUntil(() => sentCommand('write_channels'));
		const args = sentCommand('write_channels')!.args as { channels: Channel[]; dirty: boolean[] };
		expect(args.dirty).toEqual([false, false, true, false, false, false, false, false]);
		expect(args.channels[2]).toEqual(blink);
		expect(get(channelsBeingWritten)).toEqual(args.dirty);

		// An edit of channel 2 while the write runs (its card is locked, but say it came
		// through another way, e.g. a loaded configuration).
		setChannelEdit(2, channel({ inputs: 0x80 }));
		held.channels[2] = blink;
		finishWrite();
		await done;

		expect(get(deviceChannels)[2]).toEqual(blink);
		expect(get(editedChannels)[2]).toEqual(channel({ inputs: 0x80 }));
		expect(get(editedChannels)[5]).toEqual(five);
		expect(get(channelDirty).flatMap((d, i) => (d ? [i] : []))).toEqual([2, 5]);
		expect(get(channelsBeingWritten)).toEqual([]);
		expect(get(channelVerification)).toEqual({ kind: 'verified' });
	});

	it('"Written and verified" goes with the next edit, not with a report that confirms it', async () => {
		setChannelEdit(2, blink);
		const done = reviewAndWriteChannels();
		confirmReview((await reviewOnTop()).id, [2]);
		await vi.waitUntil(() => sentCommand('write_channels'));
		held.channels[2] = blink;
		finishWrite();
		await done;
		expect(get(channelVerification)).toEqual({ kind: 'verified' });
		reportAll();
		expect(get(channelVerification)).toEqual({ kind: 'verified' });
		setChannelEdit(6, blink);
		expect(get(channelVerification)).toBeNull();
	});

	it('a module that reports something else gives what was sent against what it holds', async () => {
		setChannelEdit(2, blink);
		const done = reviewAndWriteChannels();
		confirmReview((await reviewOnTop()).id, [2]);
		await vi.waitUntil(() => sentCommand('write_channels'));
		held.channels[2] = channel({ inputs: 0x80 });
		finishWrite();
		await done;
		const result = get(channelVerification);
		expect(result?.kind).toBe('mismatch');
		if (result?.kind !== 'mismatch') return;
		expect(result.sent[2]).toEqual(blink);
		expect(result.reported[2]).toEqual(channel({ inputs: 0x80 }));
		// The edit is still what was sent, so Write again reviews it against the module.
		expect(get(channelDirty)[2]).toBe(true);
	});
});

describe('a write that does not run to its end', () => {
	const edit = channel({ inputs: 0x0f });
	const editOneToThree = () => [1, 2, 3].forEach((i) => setChannelEdit(i, edit));
	const pending = () => get(channelDirty).flatMap((d, i) => (d ? [i] : []));

	it('cut after the second line: the third edit outlives the reconnect, and Finish reviews it', async () => {
		editOneToThree();
		shell.reply = (cmd) => {
			if (cmd === 'query') reportAll();
			if (cmd !== 'write_channels') return Promise.resolve(null);
			// The module takes and reports each line; the adapter goes after the second.
			for (const index of [1, 2]) {
				shell.emit('module://write-progress', { kind: 'writing', index });
				held.channels[index] = edit;
				shell.emit('module://channel', { index, channel: edit });
			}
			shell.emit('serial://disconnected', '/dev/ttyUSB0');
			shell.emit('module://write-progress', { kind: 'writing', index: 3 });
			return Promise.reject({ code: 'not_connected', message: 'not connected' });
		};
		const done = reviewAndWriteChannels();
		confirmReview((await reviewOnTop()).id, [1, 2, 3]);
		await done;

		expect(get(writeAccount)).toEqual({
			what: 'channels',
			channels: [
				{ index: 1, fate: 'written' },
				{ index: 2, fate: 'written' },
				{ index: 3, fate: 'not_written' }
			],
			restart: 'not_sent'
		});
		expect(get(editedChannels)[3]).toEqual(edit);

		// Back, with the module's fresh reports: only the third channel is still an edit.
		connection.set({ status: 'connected', port: '/dev/ttyUSB0' });
		reportAll();
		expect(pending()).toEqual([3]);
		expect(get(editedChannels)[3]).toEqual(edit);

		shell.reply = (cmd) => {
			if (cmd === 'query') reportAll();
			return Promise.resolve(null);
		};
		const finishing = finishTheWrite();
		const review = await reviewOnTop();
		expect(review.question.channels.map((c) => c.index)).toEqual([3]);
		confirmReview(review.id, [3]);
		await vi.waitUntil(() => sentCommand('write_channels'));
		expect(get(writeAccount)).toBeNull();
		held.channels[3] = edit;
		shell.emit('module://write-progress', { kind: 'rebooting' });
		shell.emit('module://identity', IDENTITY);
		await finishing;
		expect(pending()).toEqual([]);
		expect(get(channelVerification)).toEqual({ kind: 'verified' });
	});

	it('a write held up by a failure says what arrived, and the edits that did not stay', async () => {
		editOneToThree();
		shell.reply = (cmd) => {
			if (cmd !== 'write_channels') return Promise.resolve(null);
			shell.emit('module://write-progress', { kind: 'writing', index: 1 });
			held.channels[1] = edit;
			shell.emit('module://channel', { index: 1, channel: edit });
			shell.emit('module://write-progress', { kind: 'writing', index: 2 });
			return Promise.reject({ code: 'write_failed', message: 'write failed: timed out' });
		};
		const done = reviewAndWriteChannels();
		confirmReview((await reviewOnTop()).id, [1, 2, 3]);
		await done;
		expect(get(writeAccount)).toMatchObject({
			channels: [
				{ index: 1, fate: 'written' },
				{ index: 2, fate: 'not_written' },
				{ index: 3, fate: 'not_written' }
			],
			restart: 'not_sent'
		});
		expect(pending()).toEqual([2, 3]);
		expect(get(channelVerification)).toBeNull();
	});

	it(
		'a module that holds what was sent but ignored the reset is written, not restarted',
		async () => {
			setChannelEdit(2, blink);
			shell.reply = (cmd) => {
				if (cmd === 'query') reportAll();
				if (cmd === 'write_channels') {
					held.channels[2] = blink;
					shell.emit('module://write-progress', { kind: 'rebooting' });
				}
				return Promise.resolve(null);
			};
			const done = reviewAndWriteChannels();
			confirmReview((await reviewOnTop()).id, [2]);
			await done;
			expect(get(channelVerification)).toEqual({ kind: 'not_restarted' });
		},
		RESTART_GRACE_MS + 5000
	);

	it.each<[string, () => Promise<void>, 'watchdog' | 'name', () => unknown]>([
		['watchdog', () => reviewAndWriteWatchdog(), 'watchdog', () => get(editedWatchdog)],
		['name', () => writeNameAndVerify('Pump 2', () => {}), 'name', () => get(editedName)]
	])(
		'a %s write whose line went out as the connection was lost is sent, not confirmed; the edit stays',
		async (_, write, what, edit) => {
			setWatchdogEdit({ timeout_tenths: 15, outputs: 1 });
			setNameEdit('Pump 2');
			shell.reply = (cmd) => {
				if (cmd.startsWith('write_')) shell.emit('serial://disconnected', '/dev/ttyUSB0');
				return Promise.resolve(null);
			};
			const done = write();
			confirmReview((await reviewOnTop()).id, []);
			await done;
			expect(get(writeAccount)).toEqual({ what, fate: 'unconfirmed' });
			expect(edit()).toEqual(what === 'watchdog' ? { timeout_tenths: 15, outputs: 1 } : 'Pump 2');
		}
	);

	it.each<[string, () => Promise<void>, 'watchdog' | 'name']>([
		['watchdog', () => reviewAndWriteWatchdog(), 'watchdog'],
		['name', () => writeNameAndVerify('Pump 2', () => {}), 'name']
	])('a %s write that fails is accounted for', async (_, write, what) => {
		setWatchdogEdit({ timeout_tenths: 15, outputs: 1 });
		shell.reply = (cmd) =>
			cmd.startsWith('write_')
				? Promise.reject({ code: 'write_failed', message: 'write failed: EIO' })
				: Promise.resolve(null);
		const done = write();
		confirmReview((await reviewOnTop()).id, []);
		await done;
		expect(get(writeAccount)).toEqual({ what, fate: 'not_written' });
	});
});

describe('watchdog write', () => {
	it('takes the watchdog it sent; an edit made meanwhile stays an edit', async () => {
		setWatchdogEdit({ timeout_tenths: 15, outputs: 1 });
		const done = reviewAndWriteWatchdog();
		const dialog = await reviewOnTop();
		// Only the values: the texts need the started catalogue, and changes.test.ts has them.
		expect(dialog.question.rows.map((r) => [r.from, r.to])).toEqual([['5 s', '1.5 s']]);
		confirmReview(dialog.id, []);
		await vi.waitUntil(() => sentCommand('write_watchdog'));
		setWatchdogEdit({ timeout_tenths: 20, outputs: 1 });
		held.watchdog = { timeout_tenths: 15, outputs: 1 };
		finishWrite();
		await done;
		expect(get(deviceWatchdog)).toEqual({ timeout_tenths: 15, outputs: 1 });
		expect(get(watchdogDirty)).toBe(true);
		expect(get(watchdogVerification)).toEqual({ kind: 'verified' });
	});
});

describe('name write', () => {
	it('is reviewed like every other write: Cancel sends nothing, confirming writes it', async () => {
		shell.emit('module://name', 'Bench');
		const busy: boolean[] = [];
		const cancelled = writeNameAndVerify('Pump 2', (on) => busy.push(on));
		const first = await reviewOnTop();
		expect(first.question.rows.map((r) => [r.from, r.to])).toEqual([['"Bench"', '"Pump 2"']]);
		cancelDialog(first.id);
		await cancelled;
		expect(shell.calls.map((c) => c.cmd)).toEqual(['plan_write']);
		expect(busy).toEqual([]);

		const answer = shell.reply;
		shell.reply = (cmd, args) => {
			if (cmd === 'query') shell.emit('module://name', 'Pump 2');
			return answer(cmd, args);
		};
		const written = writeNameAndVerify('Pump 2', (on) => busy.push(on));
		confirmReview((await reviewOnTop()).id, []);
		await written;
		expect(sentCommand('write_name')?.args).toEqual({ name: 'Pump 2' });
		expect(busy).toEqual([true, false]);
	});
});

describe('a whole configuration in one go', () => {
	const five = channel({ inputs: 0x20 });
	/** The module's name; a query reports it with the rest. */
	let name: string;
	/** A backup that differs from the module in its name, its watchdog and channels 2 and 5. */
	let backup: WholeConfig;
	/** Called before each channel line goes out; true cuts the adapter there. */
	let cutBefore: (index: number) => boolean;

	beforeEach(() => {
		name = 'Bench';
		cutBefore = () => false;
		backup = {
			name: 'Pump 2',
			channels: held.channels.map((c, i) => (i === 2 ? blink : i === 5 ? five : c)),
			watchdog: { timeout_tenths: 15, outputs: 3 }
		};
		// A module that answers each write line with its report, as the real one does.
		shell.reply = (cmd, args) => {
			const a = args as { name: string; watchdog: Watchdog; channels: Channel[]; dirty: boolean[] };
			if (cmd === 'query') {
				reportAll();
				shell.emit('module://name', name);
			} else if (cmd === 'write_name') {
				name = a.name;
				shell.emit('module://name', name);
			} else if (cmd === 'write_watchdog') {
				held.watchdog = a.watchdog;
				shell.emit('module://watchdog', a.watchdog);
			} else if (cmd === 'write_channels') {
				for (const [index, dirty] of a.dirty.entries()) {
					if (!dirty) continue;
					if (cutBefore(index)) {
						shell.emit('serial://disconnected', '/dev/ttyUSB0');
						shell.emit('module://write-progress', { kind: 'writing', index });
						return Promise.reject({ code: 'not_connected', message: 'not connected' });
					}
					shell.emit('module://write-progress', { kind: 'writing', index });
					held.channels[index] = a.channels[index]!;
					shell.emit('module://channel', { index, channel: a.channels[index] });
				}
				shell.emit('module://write-progress', { kind: 'rebooting' });
				shell.emit('module://identity', { ...IDENTITY, name });
			}
			return Promise.resolve(null);
		};
		shell.emit('module://name', name);
	});

	const writes = () => shell.calls.filter((c) => c.cmd.startsWith('write_'));

	it('one review lists the name, the watchdog and each changed channel; the name and the watchdog go first, the channels with the one reset last, and every part is checked', async () => {
		const done = writeInOneGo(backup, 'backup R8IOA');
		const dialog = await reviewOnTop();
		expect(dialog.question.rows.map((r) => [r.from, r.to])).toEqual([
			['"Bench"', '"Pump 2"'],
			['5 s', '1.5 s'],
			['O0', 'O0, O1']
		]);
		expect(dialog.question.channels.map((c) => c.index)).toEqual([2, 5]);
		expect(dialog.question.pictures).toEqual([
			{ index: 2, before: direct, after: blink },
			{ index: 5, before: direct, after: five }
		]);
		expect(dialog.question.choose).toBe(false);
		confirmReview(dialog.id, []);
		expect(await done).toEqual({
			kind: 'written',
			parts: { name: true, watchdog: true, channels: true }
		});

		expect(writes()).toEqual([
			{ cmd: 'write_name', args: { name: 'Pump 2' } },
			{ cmd: 'write_watchdog', args: { watchdog: backup.watchdog } },
			{
				cmd: 'write_channels',
				args: {
					channels: backup.channels,
					dirty: [false, false, true, false, false, true, false, false]
				}
			}
		]);
		expect([get(nameVerification), get(watchdogVerification), get(channelVerification)]).toEqual(
			Array(3).fill({ kind: 'verified' })
		);
		expect(get(writeAccount)).toBeNull();
	});

	it('a module that differs only in its watchdog gets that line alone, without a reset', async () => {
		backup = { ...backup, name: 'Bench', channels: [...held.channels] };
		const done = writeInOneGo(backup, 'backup R8IOA');
		const dialog = await reviewOnTop();
		expect(dialog.question.channels).toEqual([]);
		confirmReview(dialog.id, []);
		expect(await done).toEqual({
			kind: 'written',
			parts: { name: false, watchdog: true, channels: false }
		});
		expect(writes().map((c) => c.cmd)).toEqual(['write_watchdog']);
		expect(get(channelVerification)).toBeNull();
	});

	it('a module that holds every value already is told so: no review, nothing sent', async () => {
		const same = { name, channels: [...held.channels], watchdog: { ...held.watchdog } };
		expect(await writeInOneGo(same, 'backup R8IOA')).toEqual({ kind: 'same' });
		expect(get(openDialogs)).toEqual([]);
		expect(shell.calls.map((c) => c.cmd)).toEqual(['plan_write']);
	});

	it('Cancel in the review sends nothing and leaves the loaded edits', async () => {
		applyConfigToEditor({ version: 1, module_name: backup.name, ...backup }, true);
		const done = writeInOneGo(backup, 'backup R8IOA');
		cancelDialog((await reviewOnTop()).id);
		expect(await done).toEqual({ kind: 'cancelled' });
		expect(writes()).toEqual([]);
		expect(get(channelDirty).flatMap((d, i) => (d ? [i] : []))).toEqual([2, 5]);
		expect([get(watchdogDirty), get(editedName)]).toEqual([true, 'Pump 2']);
	});

	it('unplugged before the second channel: the account says what arrived, and Finish the write reviews only the rest', async () => {
		applyConfigToEditor({ version: 1, module_name: backup.name, ...backup }, true);
		cutBefore = (index) => index === 5;
		const done = writeInOneGo(backup, 'backup R8IOA');
		confirmReview((await reviewOnTop()).id, []);
		expect(await done).toEqual({ kind: 'unfinished' });
		expect(get(writeAccount)).toEqual({
			what: 'config',
			name: 'written',
			watchdog: 'written',
			channels: [
				{ index: 2, fate: 'written' },
				{ index: 5, fate: 'not_written' }
			],
			restart: 'not_sent'
		});

		// Back, with the module's fresh reports: only channel 5 is still an edit.
		connection.set({ status: 'connected', port: '/dev/ttyUSB0' });
		reportAll();
		shell.emit('module://name', name);
		shell.emit('module://identity', { ...IDENTITY, name });
		cutBefore = () => false;
		shell.calls.length = 0;
		const finishing = finishTheWrite();
		const rest = await reviewOnTop();
		expect(rest.question.channels.map((c) => c.index)).toEqual([5]);
		expect(rest.question.rows).toEqual([]);
		confirmReview(rest.id, []);
		await finishing;
		expect(writes().map((c) => [c.cmd, (c.args as { dirty?: boolean[] }).dirty])).toEqual([
			['write_channels', [false, false, false, false, false, true, false, false]]
		]);
		expect(get(writeAccount)).toBeNull();
		expect(get(channelVerification)).toEqual({ kind: 'verified' });
	});

	it('a name write that fails stops the write before anything else goes out', async () => {
		const answer = shell.reply;
		shell.reply = (cmd, args) =>
			cmd === 'write_name'
				? Promise.reject({ code: 'write_failed', message: 'write failed: EIO' })
				: answer(cmd, args);
		const done = writeInOneGo(backup, 'backup R8IOA');
		confirmReview((await reviewOnTop()).id, []);
		expect(await done).toEqual({ kind: 'unfinished' });
		expect(writes().map((c) => c.cmd)).toEqual(['write_name']);
		expect(get(writeAccount)).toEqual({
			what: 'config',
			name: 'not_written',
			watchdog: 'not_written',
			channels: [
				{ index: 2, fate: 'not_written' },
				{ index: 5, fate: 'not_written' }
			],
			restart: 'not_sent'
		});
	});
});
