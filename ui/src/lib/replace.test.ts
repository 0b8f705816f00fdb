import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from './bridge';
import { cancelDialog, confirmReview, openDialogs } from './components/Dialog/dialogs';
import { planParts, replaceOutcome, replaceWith } from './replace';
import { connection, lastError, lastErrorText, resetModuleState, subscribeToCore } from './state';
import { blink, channel } from './testing/channels';
import { FakeShell } from './testing/fake-shell';
import { CHANNEL_COUNT, type Channel, type ReplaceCandidate, type Watchdog } from './types';

const direct = channel({ inputs: 1 });
const IDENTITY = {
	model: 'R8IO',
	suffix: 'A',
	connector: '8',
	firmware: '2.14',
	serial: [0, 0, 1, 0x23, 0x45, 0x67],
	name: 'Fresh'
};

/** The old module's last verified configuration: another name, watchdog and channel 2. */
const OLD: ReplaceCandidate = {
	module: { model: 'R8IOA', serial: '00:00:0A:00:00:01', firmware: '2.10', name: 'Old pump' },
	last: '2026-12-01T08:00:00.000Z',
	entries: 4,
	port: '/dev/ttyUSB1',
	operation: 'check',
	result: 'verified',
	config: {
		version: 1,
		module_name: 'Old pump',
		channels: Array.from({ length: CHANNEL_COUNT }, (_, i) => (i === 2 ? blink : direct)),
		watchdog: { timeout_tenths: 12, outputs: 3 }
	},
	verified: { time: '2026-12-01T08:00:00.000Z', user: 'ines', host: 'bench-3' }
};

let shell: FakeShell;
let unsubscribe: () => void;
/** What the module holds; a query reports it, a write changes it. */
let held: { name: string; channels: Channel[]; watchdog: Watchdog };
let refuse: unknown = null;

function reportAll() {
	shell.emit('module://name', held.name);
	held.channels.forEach((c, index) => shell.emit('module://channel', { index, channel: c }));
	shell.emit('module://watchdog', held.watchdog);
}

beforeEach(() => {
	shell = new FakeShell();
	held = {
		name: 'Fresh',
		channels: Array.from({ length: CHANNEL_COUNT }, () => direct),
		watchdog: { timeout_tenths: 50, outputs: 1 }
	};
	refuse = null;
	shell.reply = (cmd, args) => {
		const a = args as Record<string, unknown>;
		if (cmd === 'query') reportAll();
		if (cmd === 'replace_start')
			return refuse === null ? Promise.resolve(OLD) : Promise.reject(refuse);
		if (cmd === 'replace_finish') return Promise.resolve({ result: 'verified' });
		if (cmd === 'write_name') held.name = a.name as string;
		if (cmd === 'write_watchdog') held.watchdog = a.watchdog as Watchdog;
		if (cmd === 'write_channels') {
			const dirty = a.dirty as boolean[];
			held.channels = held.channels.map((c, i) => (dirty[i] ? (a.channels as Channel[])[i]! : c));
			shell.emit('module://write-progress', { kind: 'rebooting' });
			shell.emit('module://identity', IDENTITY);
		}
		return Promise.resolve(null);
	};
	setBridge(shell);
	unsubscribe = subscribeToCore();
	connection.set({ status: 'connected', port: '/dev/ttyUSB0' });
	shell.emit('module://identity', IDENTITY);
	reportAll();
});

afterEach(() => {
	for (const dialog of get(openDialogs)) cancelDialog(dialog.id);
	unsubscribe();
	resetModuleState();
	replaceOutcome.set(null);
	lastError.set(null);
	setBridge(undefined);
});

async function confirmTheReview() {
	await vi.waitUntil(() => get(openDialogs).at(-1)?.kind === 'review');
	const dialog = get(openDialogs).at(-1)!;
	confirmReview(dialog.id, []);
}

describe('planParts', () => {
	it('names what a plan writes', () => {
		expect(
			planParts([
				{ field: 'name', from: 'A', to: 'B' },
				{ field: 'function', channel: 6, from: 'direct', to: 'blink' }
			])
		).toEqual({
			name: true,
			watchdog: false,
			channels: [false, false, false, false, false, false, true, false]
		});
		expect(planParts([{ field: 'outputs', from: 1, to: 3 }]).watchdog).toBe(true);
	});
});

describe('replaceWith', () => {
	it('after the review, the core is told first, then what differs is written and checked', async () => {
		const done = replaceWith(OLD, () => {});
		await confirmTheReview();
		await done;
		const sent = shell.calls.map((c) => c.cmd).filter((cmd) => cmd !== 'query');
		expect(sent).toEqual([
			'plan_write',
			'replace_start',
			'write_name',
			'write_watchdog',
			'write_channels',
			'check_write',
			'check_write',
			'check_write',
			'replace_finish'
		]);
		const channels = shell.calls.find((c) => c.cmd === 'write_channels')!.args as {
			dirty: boolean[];
		};
		expect(channels.dirty).toEqual([false, false, true, false, false, false, false, false]);
		// Every check found what was sent.
		for (const c of shell.calls.filter((c) => c.cmd === 'check_write')) {
			const { sent: s, reported } = c.args as { sent: object; reported: object | null };
			expect(reported).not.toBeNull();
			expect(JSON.stringify(reported)).toBe(JSON.stringify(s));
		}
		expect(get(replaceOutcome)).toEqual({ old: '00:00:0A:00:00:01', result: 'verified' });
	});

	it('a refusal of the core sends nothing and is shown', async () => {
		refuse = {
			code: 'replace_refused',
			message: 'the module may not take the place of 00:00:0A:00:00:01 (other_model)',
			values: { reason: 'other_model', old: '00:00:0A:00:00:01' }
		};
		const done = replaceWith(OLD, () => {});
		await confirmTheReview();
		await done;
		expect(shell.calls.map((c) => c.cmd)).toEqual(['plan_write', 'replace_start']);
		expect(lastErrorText()).toBe(
			'Module 00:00:0A:00:00:01 is of another model: a replacement must be of the same model. Nothing was sent.'
		);
		expect(get(replaceOutcome)).toBeNull();
	});

	it('Cancel in the review sends nothing', async () => {
		const done = replaceWith(OLD, () => {});
		await vi.waitUntil(() => get(openDialogs).at(-1)?.kind === 'review');
		cancelDialog(get(openDialogs).at(-1)!.id);
		await done;
		expect(shell.calls.map((c) => c.cmd)).toEqual(['plan_write']);
	});
});
