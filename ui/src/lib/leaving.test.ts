import { get } from 'svelte/store';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from './bridge';
import { cancelDialog, confirmDialog, openDialogs } from './components/Dialog/dialogs';
import { confirmLeaving, guardWindowClose, type Leaving } from './leaving';
import { startMessages } from './messages';
import {
	applyCoreMessage,
	channelWriteRunning,
	editedName,
	flashRunning,
	module,
	resetModuleState,
	watchdogWriteRunning
} from './state';
import { FakeShell } from './testing/fake-shell';

beforeAll(() => {
	startMessages({ storage: null, navigator: { language: 'en' } });
});

function reset() {
	for (const dialog of get(openDialogs)) cancelDialog(dialog.id);
	resetModuleState();
	channelWriteRunning.set(false);
	watchdogWriteRunning.set(false);
	flashRunning.set(false);
}
beforeEach(reset);
afterEach(() => {
	reset();
	setBridge(undefined);
});

/** An edited module name is an unwritten edit, like a channel or the watchdog. */
function editName() {
	module.set({ name: 'Pump' });
	editedName.set('Pump 2');
}

/** The question on top, once one shows: its title and its confirm text. */
async function nextQuestion() {
	await vi.waitUntil(() => get(openDialogs).length > 0);
	const dialog = get(openDialogs).at(-1)!;
	if (dialog.kind !== 'question') throw new Error('not a question');
	return dialog;
}

/** Answers each question in turn with `answers`; gives the titles and confirm texts shown. */
async function answerAll(pending: Promise<boolean>, answers: boolean[]) {
	const asked: string[] = [];
	for (const yes of answers) {
		const { id, question } = await nextQuestion();
		asked.push(`${question.title} [${question.confirm}]`);
		if (yes) await confirmDialog(id);
		else cancelDialog(id);
	}
	const result = await pending;
	expect(get(openDialogs)).toEqual([]);
	return { asked, result };
}

const UNWRITTEN = 'Close Orlan Config? [Close anyway]';
const HALF = 'Leave the module half-written? [Close anyway]';

describe('confirmLeaving', () => {
	it.each<[string, () => void, boolean[], string[], boolean]>([
		['nothing to lose: no question', () => {}, [], [], true],
		['unwritten edits, agreed', editName, [true], [UNWRITTEN], true],
		['unwritten edits, cancelled', editName, [false], [UNWRITTEN], false],
		['a flash running', () => flashRunning.set(true), [true], [HALF], true],
		[
			'a watchdog write running, cancelled',
			() => watchdogWriteRunning.set(true),
			[false],
			[HALF],
			false
		],
		[
			'edits and a channel write: asked twice',
			() => {
				editName();
				channelWriteRunning.set(true);
			},
			[true, true],
			[UNWRITTEN, HALF],
			true
		],
		[
			'edits and a write, the first answer is no: not asked again',
			() => {
				editName();
				channelWriteRunning.set(true);
			},
			[false],
			[UNWRITTEN],
			false
		]
	])('%s', async (_, arrange, answers, asked, result) => {
		arrange();
		expect(await answerAll(confirmLeaving('close'), answers)).toEqual({ asked, result });
	});

	it('a write that ends while the first question is open is not asked about', async () => {
		editName();
		channelWriteRunning.set(true);
		const pending = confirmLeaving('close');
		const first = await nextQuestion();
		channelWriteRunning.set(false);
		await confirmDialog(first.id);
		expect(await pending).toBe(true);
	});

	it.each<[Leaving, () => void, string]>([
		[
			'disconnect',
			editName,
			'Your changes to channels, watchdog or module name have not been written to the module. Disconnecting discards them.'
		],
		[
			'disconnect',
			() => channelWriteRunning.set(true),
			'A write to the module is still running. Stopping it now leaves the module half-written, with some settings new and some old. Choose Cancel to let it finish.'
		],
		[
			'close',
			() => flashRunning.set(true),
			'A firmware update is still running. Stopping it now leaves the module half-written, with incomplete firmware. Choose Cancel to let it finish.'
		]
	])('%s says what is lost: %#', async (leaving, arrange, message) => {
		arrange();
		const pending = confirmLeaving(leaving);
		const { id, question } = await nextQuestion();
		expect(question.message).toBe(message);
		expect(question.confirm).toBe(leaving === 'close' ? 'Close anyway' : 'Disconnect anyway');
		cancelDialog(id);
		expect(await pending).toBe(false);
	});
});

describe('guardWindowClose', () => {
	it('tells the shell when closing has to ask, and closes once the user agrees', async () => {
		const shell = new FakeShell();
		setBridge(shell);
		const settle = () => new Promise((r) => setTimeout(r, 0));
		const stop = guardWindowClose();
		await settle();
		editName();
		await settle();
		resetModuleState();
		await settle();
		// A fresh name reaches the module record before the edited name: no flip reaches the shell.
		applyCoreMessage({ type: 'name', payload: 'Pump' });
		await settle();
		flashRunning.set(true);
		await settle();
		expect(shell.closeGuards).toEqual([false, true, false, true]);

		shell.emit('window://close-requested', null);
		shell.emit('window://close-requested', null);
		const question = await nextQuestion();
		expect(get(openDialogs)).toHaveLength(1);
		cancelDialog(question.id);
		await new Promise((r) => setTimeout(r, 0));
		expect(shell.closed).toBe(0);

		shell.emit('window://close-requested', null);
		await confirmDialog((await nextQuestion()).id);
		await vi.waitUntil(() => shell.closed === 1);

		stop();
		expect(shell.listenerCount()).toBe(0);
		flashRunning.set(false);
		await settle();
		expect(shell.closeGuards.at(-1)).toBe(true);
	});
});
