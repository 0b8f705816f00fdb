import { get } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
	ask,
	askName,
	cancelDialog,
	confirmDialog,
	confirmReview,
	dialogOpen,
	openDialogs,
	review,
	type NameQuestion,
	type ReviewQuestion,
	type OpenDialog
} from './dialogs';

const question = (message: string) => ({
	title: 'Question',
	message,
	confirm: 'OK',
	cancel: 'Cancel',
	losesWork: false
});

function nameQuestion(check: NameQuestion['check'], fields: Partial<NameQuestion> = {}) {
	return {
		title: 'Import',
		label: 'Name:',
		value: 'pump',
		confirm: 'Save',
		cancel: 'Cancel',
		required: 'Enter a name.',
		check,
		...fields
	};
}

const top = (): OpenDialog | undefined => get(openDialogs).at(-1);

function topName() {
	const dialog = top();
	if (dialog?.kind !== 'name') throw new Error(`no name dialog on top: ${dialog?.kind}`);
	return dialog;
}

afterEach(() => {
	for (const dialog of get(openDialogs)) cancelDialog(dialog.id);
});

describe('questions', () => {
	it.each([
		['confirmed', (id: number) => confirmDialog(id), true],
		['cancelled', (id: number) => cancelDialog(id), false]
	])('%s → %s, and the dialog closes', async (_, answer, expected) => {
		const answered = ask(question('Delete "A"?'));
		expect(get(dialogOpen)).toBe(true);
		void answer(top()!.id);
		expect(await answered).toBe(expected);
		expect(get(openDialogs)).toEqual([]);
		expect(get(dialogOpen)).toBe(false);
	});

	it('a dialog opened over another is answered first; the one below stays open', async () => {
		const lower = ask(question('first'));
		const upper = ask(question('second'));
		const [below, above] = get(openDialogs);
		expect(above?.kind === 'question' && above.question.message).toBe('second');

		cancelDialog(above!.id);
		expect(await upper).toBe(false);
		expect(get(openDialogs)).toEqual([below]);
		void confirmDialog(below!.id);
		expect(await lower).toBe(true);
	});

	it('answering a dialog twice changes nothing', async () => {
		const answered = ask(question('once'));
		const { id } = top()!;
		await confirmDialog(id);
		cancelDialog(id);
		expect(await answered).toBe(true);
	});
});

describe('names', () => {
	it('stays open with the text of the check until a name is taken, then gives it trimmed', async () => {
		const check = vi.fn(async (name: string) => (name === 'Pump 1' ? 'Pump 1 is taken.' : null));
		const answered = askName(nameQuestion(check, { error: 'Proposed name is taken.' }));
		expect(topName().error).toBe('Proposed name is taken.');

		await confirmDialog(topName().id, ' Pump 1 ');
		expect(topName()).toMatchObject({ error: 'Pump 1 is taken.', checking: false });

		await confirmDialog(topName().id, '  Pump 2');
		expect(await answered).toBe('Pump 2');
		expect(check.mock.calls).toEqual([['Pump 1'], ['Pump 2']]);
		expect(get(openDialogs)).toEqual([]);
	});

	it('a blank name is refused without asking the check', async () => {
		const check = vi.fn(async () => null);
		const answered = askName(nameQuestion(check));
		await confirmDialog(topName().id, '   ');
		expect(topName().error).toBe('Enter a name.');
		expect(check).not.toHaveBeenCalled();
		cancelDialog(topName().id);
		expect(await answered).toBeNull();
	});

	it('takes no answer while a name is being checked', async () => {
		let finish!: (problem: string | null) => void;
		const check = vi.fn(() => new Promise<string | null>((resolve) => (finish = resolve)));
		const answered = askName(nameQuestion(check));
		const { id } = topName();

		const first = confirmDialog(id, 'Pump');
		expect(topName().checking).toBe(true);
		cancelDialog(id);
		await confirmDialog(id, 'Other');
		expect(check).toHaveBeenCalledTimes(1);

		finish(null);
		await first;
		expect(await answered).toBe('Pump');
	});

	it('a failing check closes the dialog and fails the question', async () => {
		const failure = { code: 'internal', message: 'disk full' };
		const answered = askName(nameQuestion(() => Promise.reject(failure)));
		await confirmDialog(topName().id, 'Pump');
		await expect(answered).rejects.toBe(failure);
		expect(get(openDialogs)).toEqual([]);
	});
});

describe('reviews', () => {
	const row = { label: 'Output 2 · Inputs', from: 'I0, I1', to: 'I0' };
	const reviewQuestion = (fields: Partial<ReviewQuestion> = {}): ReviewQuestion => ({
		title: 'Write?',
		channels: [2, 5].map((index) => ({ index, title: `Output ${index}`, rows: [row] })),
		rows: [],
		choose: true,
		fromHeading: 'Module',
		toHeading: 'New',
		empty: 'Nothing differs.',
		noneChecked: 'Check a channel.',
		confirm: 'Write',
		cancel: 'Cancel',
		...fields
	});

	it.each<[string, Partial<ReviewQuestion>, number[], number[] | null]>([
		['the checked channels, in channel order', {}, [5, 2], [2, 5]],
		['one channel unchecked', {}, [5], [5]],
		['a channel that was not listed is never picked', {}, [2, 7], [2]],
		['nothing to choose: every listed channel', { choose: false }, [], [2, 5]],
		['nothing listed (the watchdog alone)', { channels: [] }, [], []]
	])('%s', async (_, fields, checked, expected) => {
		const answered = review(reviewQuestion(fields));
		confirmReview(top()!.id, checked);
		expect(await answered).toEqual(expected);
		expect(get(openDialogs)).toEqual([]);
	});

	it('with every channel unchecked it stays open; Cancel and Esc answer null', async () => {
		const answered = review(reviewQuestion());
		const { id } = top()!;
		confirmReview(id, []);
		expect(top()?.id).toBe(id);
		cancelDialog(id);
		expect(await answered).toBeNull();
	});

	it('Enter on the dialog itself confirms with all listed channels', async () => {
		const answered = review(reviewQuestion());
		await confirmDialog(top()!.id);
		expect(await answered).toEqual([2, 5]);
	});
});
