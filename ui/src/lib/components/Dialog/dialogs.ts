// The app's own modal dialogs: a question with two answers, a name to type, and a review of
// changes (which channels to write, or a comparison to read). Callers await
// the answer; the layout's DialogHost shows them. A dialog opened while another is open goes on
// top of it, and the one below comes back when it is answered.

import { derived, get, writable } from 'svelte/store';
import type { ChangeRow, ChannelChanges } from '$lib/changes';
import type { Channel } from '$lib/types';

export interface Question {
	/** The first line, in bold: the dialog's name. */
	title: string;
	/** Under the title: the dialog's description. */
	message: string;
	/** Labelled facts under the message, e.g. what a confirmation is about. */
	details?: { label: string; value: string }[];
	confirm: string;
	cancel: string;
	/**
	 * Confirming loses something (edits, a stored file, the module's settings): Cancel then
	 * has the focus and answers Enter, and is drawn as the default, so that only a deliberate
	 * choice loses work. Every question says it, so none can leave it out by mistake.
	 */
	losesWork: boolean;
}

export interface NameQuestion {
	title: string;
	/** The field's label. */
	label: string;
	/** What the field starts with, selected, so that typing replaces it. */
	value: string;
	confirm: string;
	cancel: string;
	/** Under the field from the start, e.g. when the proposed name is taken already. */
	error?: string;
	/** Under the field when the user confirms a blank name. */
	required: string;
	/**
	 * Looks at the confirmed name, trimmed: null takes it and closes the dialog, a text says
	 * what is wrong with it and keeps the dialog open for another name. When it rejects, the
	 * dialog closes and the question rejects with the same failure.
	 */
	check: (name: string) => Promise<string | null>;
}

/** A channel before and after a write: null before when the module has not reported it. */
export interface ChannelPair {
	index: number;
	before: Channel | null;
	after: Channel;
}

export interface ReviewQuestion {
	title: string;
	/** Under the title, e.g. what happens to unchecked channels. */
	message?: string;
	/** Changed channels; with `choose`, each has a checkbox, all checked at first. */
	channels: ChannelChanges[];
	/** Changed fields outside the channels (the watchdog). */
	rows: ChangeRow[];
	/**
	 * The listed channels as the module holds them and as they are to be written, drawn side by
	 * side under their rows; none when absent.
	 */
	pictures?: ChannelPair[];
	/** The channels can be picked; the answer lists the checked ones. */
	choose: boolean;
	/** Headings of the two value columns, e.g. "Module" and "New". */
	fromHeading: string;
	toHeading: string;
	/** Shown instead of the rows when nothing differs. */
	empty: string;
	/** Above the rows when some new value carries a warning mark. */
	warningsNote?: string;
	/** Under the rows when every channel is unchecked; the dialog then can't be confirmed. */
	noneChecked: string;
	confirm: string;
	/** No cancel button when absent: the dialog only informs. */
	cancel?: string;
}

export type OpenDialog =
	| {
			id: number;
			kind: 'question';
			question: Question;
			answer: (yes: boolean) => void;
	  }
	| {
			id: number;
			kind: 'name';
			question: NameQuestion;
			/** What is wrong with the last name tried, or null. */
			error: string | null;
			/** A name is being checked: the dialog takes no answer meanwhile. */
			checking: boolean;
			answer: (name: string | null) => void;
			fail: (error: unknown) => void;
	  }
	| {
			id: number;
			kind: 'review';
			question: ReviewQuestion;
			answer: (checked: number[] | null) => void;
	  };

const stack = writable<OpenDialog[]>([]);
let nextId = 1;

/** The open dialogs, the one shown (and answered) last. */
export const openDialogs = { subscribe: stack.subscribe };
/** Some dialog is open: the rest of the window takes no input. */
export const dialogOpen = derived(stack, (list) => list.length > 0);

function find(id: number): OpenDialog | undefined {
	return get(stack).find((d) => d.id === id);
}

function close(id: number): void {
	stack.update((list) => list.filter((d) => d.id !== id));
}

function change(id: number, fields: { error?: string | null; checking?: boolean }): void {
	stack.update((list) =>
		list.map((d) => (d.id === id && d.kind === 'name' ? { ...d, ...fields } : d))
	);
}

/**
 * The button that has the focus when the dialog opens and answers Enter: Cancel in a question
 * whose confirmation loses work, otherwise the confirmation.
 */
export function defaultAnswer(dialog: OpenDialog): 'confirm' | 'cancel' {
	return dialog.kind === 'question' && dialog.question.losesWork ? 'cancel' : 'confirm';
}

/** Asks a question; true when the user confirms, false when they cancel. */
export function ask(question: Question): Promise<boolean> {
	return new Promise((resolve) => {
		stack.update((list) => [
			...list,
			{ id: nextId++, kind: 'question', question, answer: resolve }
		]);
	});
}

/**
 * Shows a review of changes; resolves with the indices of the checked channels (every listed
 * channel when nothing can be picked), or null when the user cancels.
 */
export function review(question: ReviewQuestion): Promise<number[] | null> {
	return new Promise((resolve) => {
		stack.update((list) => [...list, { id: nextId++, kind: 'review', question, answer: resolve }]);
	});
}

/** The user confirmed the review `id` with the channels `checked`; none checked confirms nothing. */
export function confirmReview(id: number, checked: readonly number[]): void {
	const dialog = find(id);
	if (dialog === undefined || dialog.kind !== 'review') return;
	const listed = dialog.question.channels.map((c) => c.index);
	const picked = dialog.question.choose ? listed.filter((i) => checked.includes(i)) : listed;
	if (dialog.question.choose && listed.length > 0 && picked.length === 0) return;
	close(id);
	dialog.answer(picked);
}

/**
 * Asks for a name until `check` accepts one; resolves with it (trimmed), or with null when the
 * user cancels.
 */
export function askName(question: NameQuestion): Promise<string | null> {
	return new Promise((resolve, reject) => {
		stack.update((list) => [
			...list,
			{
				id: nextId++,
				kind: 'name',
				question,
				error: question.error ?? null,
				checking: false,
				answer: resolve,
				fail: reject
			}
		]);
	});
}

/** The user confirmed the dialog `id`; `value` is what a name dialog's field holds. */
export async function confirmDialog(id: number, value = ''): Promise<void> {
	const dialog = find(id);
	if (dialog === undefined) return;
	if (dialog.kind === 'question') {
		close(id);
		dialog.answer(true);
		return;
	}
	if (dialog.kind === 'review') {
		confirmReview(
			id,
			dialog.question.channels.map((c) => c.index)
		);
		return;
	}
	if (dialog.checking) return;
	const name = value.trim();
	if (name === '') {
		change(id, { error: dialog.question.required });
		return;
	}
	change(id, { checking: true });
	let problem: string | null;
	try {
		problem = await dialog.question.check(name);
	} catch (error) {
		close(id);
		dialog.fail(error);
		return;
	}
	if (problem !== null) {
		change(id, { error: problem, checking: false });
		return;
	}
	close(id);
	dialog.answer(name);
}

/** The user cancelled the dialog `id`. A name being checked can't be cancelled any more. */
export function cancelDialog(id: number): void {
	const dialog = find(id);
	if (dialog === undefined) return;
	if (dialog.kind === 'question') {
		close(id);
		dialog.answer(false);
	} else if (dialog.kind === 'review') {
		close(id);
		dialog.answer(null);
	} else if (!dialog.checking) {
		close(id);
		dialog.answer(null);
	}
}
