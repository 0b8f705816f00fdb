import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from './bridge';
import {
	commissionRun,
	describeResult,
	doneBefore,
	endRun,
	runCsv,
	startRun,
	type RunPhase,
	type RunRow
} from './commission';
import {
	cancelDialog,
	confirmDialog,
	confirmReview,
	openDialogs,
	type OpenDialog
} from './components/Dialog/dialogs';
import { createI18n } from './messages/i18n';
import { connection, resetModuleState, subscribeToCore, unwrittenEdits } from './state';
import { blink, channel } from './testing/channels';
import { FakeShell } from './testing/fake-shell';
import { CHANNEL_COUNT, type Channel, type StoredConfig, type Watchdog } from './types';
import { writeAccount } from './writeAccount';

const direct = channel({ inputs: 1 });
const PORT = '/dev/ttyUSB0';

/** The configuration of the run: a name, channel 2 blinking, another watchdog. */
const CONFIG: StoredConfig = {
	version: 1,
	module_name: 'Pump',
	channels: Array.from({ length: CHANNEL_COUNT }, (_, i) => (i === 2 ? blink : direct)),
	watchdog: { timeout_tenths: 15, outputs: 3 }
};

/** A module as the fake shell plays it: what it holds, and how it takes a write. */
interface Module {
	serial: number[];
	name: string;
	channels: Channel[];
	watchdog: Watchdog;
	/** Answers a name write with the name it held. */
	keepName?: boolean;
	/** The adapter is pulled while the channel lines go out. */
	unplugDuringChannels?: boolean;
}

const fresh = (serial: number[], more: Partial<Module> = {}): Module => ({
	serial,
	name: 'Bench',
	channels: Array.from({ length: CHANNEL_COUNT }, () => direct),
	watchdog: { timeout_tenths: 50, outputs: 1 },
	...more
});

let shell: FakeShell;
let unsubscribe: () => void;
let plugged: Module | null = null;
/** Every phase the run went through, without repeats. */
let phases: RunPhase[];
let stopPhases: () => void;

function report(m: Module) {
	shell.emit('module://name', m.name);
	m.channels.forEach((c, index) => shell.emit('module://channel', { index, channel: c }));
	shell.emit('module://watchdog', m.watchdog);
}

/** Connects `m` as the connect flow does; it announces itself and reports. */
function plug(m: Module) {
	plugged = m;
	connection.set({ status: 'connected', port: PORT });
	shell.emit('module://identity', {
		model: 'R8IO',
		suffix: 'A',
		connector: '8',
		firmware: '2.14',
		serial: [0, 0, 0, 0, 0, 0],
		name: m.name
	});
	shell.emit('module://serial', m.serial);
	report(m);
}

function unplug() {
	plugged = null;
	shell.emit('serial://disconnected', PORT);
}

async function dialogOnTop(kind: OpenDialog['kind']): Promise<OpenDialog> {
	await vi.waitUntil(() => get(openDialogs).at(-1)?.kind === kind);
	return get(openDialogs).at(-1)!;
}

const rowsDone = (count: number) =>
	vi.waitUntil(() => get(commissionRun)?.rows.length === count, { timeout: 3000 });

const writesSent = () => shell.calls.filter((c) => c.cmd.startsWith('write_')).map((c) => c.cmd);

beforeEach(() => {
	shell = new FakeShell();
	shell.reply = (cmd, args) => {
		const m = plugged;
		if (m === null) return Promise.reject({ code: 'not_connected' });
		if (cmd === 'query') report(m);
		if (cmd === 'write_name') {
			if (!m.keepName) m.name = (args as { name: string }).name;
			shell.emit('module://name', m.name);
		}
		if (cmd === 'write_watchdog') {
			m.watchdog = (args as { watchdog: Watchdog }).watchdog;
			shell.emit('module://watchdog', m.watchdog);
		}
		if (cmd === 'write_channels') {
			const { channels, dirty } = args as { channels: Channel[]; dirty: boolean[] };
			if (m.unplugDuringChannels) {
				shell.emit('module://write-progress', { kind: 'writing', index: 2 });
				unplug();
				return Promise.reject({ code: 'not_connected' });
			}
			m.channels = m.channels.map((c, i) => (dirty[i] ? channels[i]! : c));
			shell.emit('module://write-progress', { kind: 'rebooting' });
			shell.emit('module://identity', {
				model: 'R8IO',
				suffix: 'A',
				connector: '8',
				firmware: '2.14',
				serial: m.serial,
				name: m.name
			});
		}
		return Promise.resolve(null);
	};
	setBridge(shell);
	unsubscribe = subscribeToCore();
	phases = [];
	stopPhases = commissionRun.subscribe((run) => {
		if (run !== null && phases.at(-1) !== run.phase) phases.push(run.phase);
	});
});

afterEach(() => {
	endRun();
	stopPhases();
	for (const dialog of get(openDialogs)) cancelDialog(dialog.id);
	unsubscribe();
	plugged = null;
	resetModuleState();
	writeAccount.set(null);
});

describe('a commissioning run', () => {
	it('reads, reviews, writes and checks each module connected, one after the other', async () => {
		startRun('pump-line', CONFIG, Date.parse('2024-05-02T08:00:00Z'));
		expect(get(commissionRun)?.phase).toBe('waiting');

		plug(fresh([0, 0, 0, 0, 0, 7]));
		const review = (await dialogOnTop('review')) as Extract<OpenDialog, { kind: 'review' }>;
		expect(review.question.channels.map((c) => c.index)).toEqual([2]);
		confirmReview(review.id, []);
		await rowsDone(1);
		expect(writesSent()).toEqual(['write_name', 'write_watchdog', 'write_channels']);
		expect(phases).toEqual(['waiting', 'reading', 'review', 'writing', 'checking', 'waiting']);
		expect(get(commissionRun)?.rows[0]).toMatchObject({
			n: 1,
			serial: [0, 0, 0, 0, 0, 7],
			model: 'R8IOA',
			name: 'Pump',
			result: { kind: 'verified' }
		});
		expect(get(commissionRun)?.last).toEqual({ kind: 'row', n: 1 });
		// The editors hold what the module holds now: no edit is left for the next module.
		expect(get(unwrittenEdits)).toBe(false);

		// The module stays connected after its check: it is not taken a second time.
		report(plugged!);
		await new Promise((r) => setTimeout(r, 20));
		expect(get(openDialogs)).toEqual([]);

		// The next one holds the configuration already: no review, no write.
		unplug();
		shell.calls = [];
		plug(fresh([0, 0, 0, 0, 0, 8], { ...CONFIG, name: 'Pump' }));
		await rowsDone(2);
		expect(writesSent()).toEqual([]);
		expect(get(commissionRun)?.rows[1]).toMatchObject({ n: 2, result: { kind: 'already' } });
	});

	it('a module that goes before it was read leaves no row, and the run waits again', async () => {
		startRun('pump-line', CONFIG);
		connection.set({ status: 'connected', port: PORT });
		plugged = fresh([0, 0, 0, 0, 0, 7]);
		shell.emit('module://serial', plugged.serial);
		expect(get(commissionRun)?.phase).toBe('reading');
		unplug();
		expect(get(commissionRun)).toMatchObject({ phase: 'waiting', rows: [] });
	});

	it('records a failed module with what became of it and goes on with the next', async () => {
		startRun('pump-line', CONFIG);
		// Cut while the channels go out: the name and the watchdog arrived, output 2 did not.
		plug(fresh([0, 0, 0, 0, 0, 1], { unplugDuringChannels: true }));
		confirmReview((await dialogOnTop('review')).id, []);
		await rowsDone(1);
		const cut = get(commissionRun)!.rows[0]!;
		expect(cut.result.kind).toBe('unfinished');
		const en = createI18n();
		en.start({ storage: null });
		expect(describeResult(cut.result, get(en.t), 'en')).toBe(
			'The module name written, the watchdog written, output O2 not written; the module was not restarted, so it still runs its old settings.'
		);

		// Takes the name write without keeping it: written, but the check finds another name.
		plug(fresh([0, 0, 0, 0, 0, 2], { keepName: true }));
		confirmReview((await dialogOnTop('review')).id, []);
		await rowsDone(2);
		expect(get(commissionRun)!.rows[1]!.result).toMatchObject({
			kind: 'not_verified',
			check: 'mismatch'
		});

		// A review cancelled writes nothing, and counts as no module done.
		unplug();
		plug(fresh([0, 0, 0, 0, 0, 3]));
		cancelDialog((await dialogOnTop('review')).id);
		await rowsDone(3);
		expect(get(unwrittenEdits)).toBe(false);
		expect(get(commissionRun)!.rows.map((r) => r.result.kind)).toEqual([
			'unfinished',
			'not_verified',
			'skipped'
		]);
	});

	it('asks before writing a module done earlier in the run; not writing again is the default', async () => {
		startRun('pump-line', CONFIG);
		const serial = [0, 0, 0, 0, 0, 7];
		plug(fresh(serial));
		confirmReview((await dialogOnTop('review')).id, []);
		await rowsDone(1);
		const done = get(commissionRun)!.rows[0]!;

		// The same module again, its settings changed meanwhile.
		unplug();
		plug(fresh(serial));
		const question = (await dialogOnTop('question')) as Extract<OpenDialog, { kind: 'question' }>;
		const at = new Date(done.time).toLocaleTimeString('en', { hour: '2-digit', minute: '2-digit' });
		expect(question.question.message).toBe(
			`This module was already done in this run at ${at} (module 1) — write it again?`
		);
		expect(question.question.losesWork).toBe(true);
		expect(get(commissionRun)?.phase).toBe('asking_again');
		shell.calls = [];
		cancelDialog(question.id);
		await vi.waitUntil(() => get(commissionRun)?.last?.kind === 'not_again');
		expect(get(commissionRun)).toMatchObject({ phase: 'waiting', rows: [done] });
		expect(writesSent()).toEqual([]);

		// Confirmed, it is written as any other module and gets a row of its own.
		unplug();
		plug(fresh(serial));
		await confirmDialog((await dialogOnTop('question')).id);
		confirmReview((await dialogOnTop('review')).id, []);
		await rowsDone(2);
		expect(get(commissionRun)!.rows[1]).toMatchObject({ n: 2, result: { kind: 'verified' } });
	});

	it('an ended run takes no more modules', async () => {
		startRun('pump-line', CONFIG);
		endRun();
		plug(fresh([0, 0, 0, 0, 0, 7]));
		await new Promise((r) => setTimeout(r, 20));
		expect(get(commissionRun)).toBeNull();
		expect(get(openDialogs)).toEqual([]);
	});
});

const row = (n: number, result: RunRow['result'], more: Partial<RunRow> = {}): RunRow => ({
	n,
	serial: [0, 0, 1, 35, 69, 103],
	model: 'R8IOA',
	name: 'Pump',
	result,
	time: Date.parse('2024-05-02T10:42:00Z'),
	...more
});

describe('the run table', () => {
	it('is exported as CSV with result codes, UTC times and quoted names', () => {
		expect(
			runCsv([
				row(1, { kind: 'verified' }),
				row(2, { kind: 'unfinished', account: null }, { name: 'Pump "north", hall 2' })
			])
		).toBe(
			'n,serial,model,name,result,time\n' +
				'1,00:00:01:23:45:67,R8IOA,Pump,verified,2024-05-02T10:42:00.000Z\n' +
				'2,00:00:01:23:45:67,R8IOA,"Pump ""north"", hall 2",unfinished,2024-05-02T10:42:00.000Z\n'
		);
		expect(runCsv([])).toBe('n,serial,model,name,result,time\n');
	});

	it('knows a module as done only by a row that left it holding the configuration', () => {
		const serial = [0, 0, 1, 35, 69, 103];
		const rows = [
			row(1, { kind: 'verified' }),
			row(2, { kind: 'skipped' }, { serial: [0, 0, 0, 0, 0, 9] }),
			row(3, { kind: 'already' })
		];
		expect(doneBefore(rows, serial)?.n).toBe(3);
		expect(doneBefore(rows, [0, 0, 0, 0, 0, 9])).toBeUndefined();
		expect(doneBefore(rows, [0, 0, 1, 35, 69])).toBeUndefined();
	});
});
