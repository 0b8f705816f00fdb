// The editors' undo history. Each step keeps what the editors (edited channels, watchdog and
// name) held before and after one edit, as a person counts edits: a toggle or a choice in a
// drop-down is one step, a loaded configuration is one step, a Discard is one step, and typing
// into one field is one step until the field is left, so "250" typed into a time goes away
// with one undo.
//
// A write leaves the history as it is: undoing an edit that was written puts the value from
// before it back into the editor, where it shows as modified against the module and can be
// written in its turn. Only the end of the connection forgets the steps (the module they were
// made for is gone).
//
// Undo and redo put back only the parts a step changed: a channel the module reported again in
// the meantime keeps its new value unless the step itself changed that channel.

import { writable, type Readable } from 'svelte/store';
import type { NavEntry } from '../navigation';
import type { Channel, Watchdog } from '../types';
import { channelsEqual, copyChannel, copyWatchdog, watchdogsEqual } from './records';

/** What the editors hold. */
export interface EditorState {
	readonly channels: readonly (Channel | null)[];
	readonly watchdog: Watchdog | null;
	readonly name: string;
}

/** The parts of the editors a step changes. */
export interface EditParts {
	/** Indexes of the changed channels, ascending. */
	readonly channels: readonly number[];
	readonly watchdog: boolean;
	readonly name: boolean;
}

/**
 * An edit made in one of the editors, a configuration loaded into them, or the edits of one
 * editor discarded.
 */
export type StepKind = 'edit' | 'load' | 'discard';

interface Step {
	readonly kind: StepKind;
	readonly before: EditorState;
	after: EditorState;
	/** The field being typed into, or null: a step that takes no further keys. */
	readonly field: string | null;
}

/** What undo or redo did: the editors' new content and where the step's change shows. */
export interface Replay {
	readonly state: EditorState;
	readonly kind: StepKind;
	readonly parts: EditParts;
}

export interface HistoryStatus {
	readonly canUndo: boolean;
	readonly canRedo: boolean;
}

/** Oldest steps beyond this many are forgotten. */
export const MAX_STEPS = 200;

export function changedParts(a: EditorState, b: EditorState): EditParts {
	const count = Math.max(a.channels.length, b.channels.length);
	const channels: number[] = [];
	for (let i = 0; i < count; i++) {
		if (!channelsEqual(a.channels[i] ?? null, b.channels[i] ?? null)) channels.push(i);
	}
	return {
		channels,
		watchdog: !watchdogsEqual(a.watchdog, b.watchdog),
		name: a.name !== b.name
	};
}

const nothingChanged = (parts: EditParts) =>
	parts.channels.length === 0 && !parts.watchdog && !parts.name;

/**
 * The field an edit was typed into, when it changed nothing but one number field's value:
 * a channel's time value, the watchdog's timeout or the name. Null for every other edit.
 */
export function typedField(before: EditorState, after: EditorState): string | null {
	const parts = changedParts(before, after);
	const [index, ...more] = parts.channels;
	if (index !== undefined) {
		if (more.length > 0 || parts.watchdog || parts.name) return null;
		const a = before.channels[index] ?? null;
		const b = after.channels[index] ?? null;
		if (a === null || b === null) return null;
		if (a.func !== b.func || a.inputs !== b.inputs || a.negate !== b.negate) return null;
		const t1 = a.t1.value !== b.t1.value;
		const t2 = a.t2.value !== b.t2.value;
		if (a.t1.base !== b.t1.base || a.t2.base !== b.t2.base || t1 === t2) return null;
		return `channel ${index} ${t1 ? 't1' : 't2'}`;
	}
	if (parts.watchdog) {
		if (parts.name || before.watchdog === null || after.watchdog === null) return null;
		return before.watchdog.outputs === after.watchdog.outputs ? 'watchdog timeout' : null;
	}
	return parts.name ? 'name' : null;
}

/** `target` with the given parts taken from `source`, as new records. */
function withParts(target: EditorState, source: EditorState, parts: EditParts): EditorState {
	const channels = [...target.channels];
	for (const i of parts.channels) {
		const c = source.channels[i] ?? null;
		channels[i] = c === null ? null : copyChannel(c);
	}
	return {
		channels,
		watchdog: parts.watchdog
			? source.watchdog === null
				? null
				: copyWatchdog(source.watchdog)
			: target.watchdog,
		name: parts.name ? source.name : target.name
	};
}

export class EditHistory implements Readable<HistoryStatus> {
	#undo: Step[] = [];
	#redo: Step[] = [];
	/** The step that further keys in its field still go into. */
	#typing: Step | null = null;
	#status = writable<HistoryStatus>({ canUndo: false, canRedo: false });

	subscribe(run: (status: HistoryStatus) => void): () => void {
		return this.#status.subscribe(run);
	}

	/** Keeps one edit: the editors held `before` and now hold `after`. */
	record(before: EditorState, after: EditorState, kind: StepKind = 'edit'): void {
		if (nothingChanged(changedParts(before, after))) return;
		const field = kind === 'edit' ? typedField(before, after) : null;
		const top = this.#undo.at(-1);
		if (field !== null && top !== undefined && top === this.#typing && top.field === field) {
			top.after = after;
			// Typed back to where the field started: no step is left.
			if (nothingChanged(changedParts(top.before, top.after))) {
				this.#undo.pop();
				this.#typing = null;
			}
		} else {
			const step: Step = { kind, before, after, field };
			this.#undo.push(step);
			if (this.#undo.length > MAX_STEPS) this.#undo.shift();
			this.#typing = field === null ? null : step;
		}
		this.#redo = [];
		this.#publish();
	}

	/** The person left the field: the next keys there start a new step. */
	endTyping(): void {
		this.#typing = null;
	}

	/** Takes back the last step on `current`; null when there is none. */
	undo(current: EditorState): Replay | null {
		return this.#replay(this.#undo, this.#redo, current, 'before');
	}

	/** Makes the last undone step again on `current`; null when there is none. */
	redo(current: EditorState): Replay | null {
		return this.#replay(this.#redo, this.#undo, current, 'after');
	}

	clear(): void {
		if (this.#undo.length === 0 && this.#redo.length === 0) return;
		this.#undo = [];
		this.#redo = [];
		this.#typing = null;
		this.#publish();
	}

	#replay(from: Step[], to: Step[], current: EditorState, side: 'before' | 'after'): Replay | null {
		const step = from.pop();
		if (step === undefined) return null;
		to.push(step);
		this.#typing = null;
		this.#publish();
		const parts = changedParts(step.before, step.after);
		return { state: withParts(current, step[side], parts), kind: step.kind, parts };
	}

	#publish(): void {
		this.#status.set({ canUndo: this.#undo.length > 0, canRedo: this.#redo.length > 0 });
	}
}

/** The page that shows a step's change best, then the others that show it too. */
export function pagesOf(replay: Pick<Replay, 'kind' | 'parts'>): NavEntry['path'][] {
	const pages: NavEntry['path'][] = [];
	if (replay.parts.channels.length > 0) pages.push('/channels');
	if (replay.parts.watchdog) pages.push('/watchdog');
	if (replay.parts.name) pages.push('/');
	if (replay.kind === 'load') pages.push('/configs');
	return pages;
}

/** The history of the editors of the connected module. */
export const editHistory = new EditHistory();
