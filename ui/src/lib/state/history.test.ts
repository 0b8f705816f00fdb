import { get } from 'svelte/store';
import { afterEach, describe, expect, it } from 'vitest';
import { blink, channel, ms, s } from '../testing/channels';
import type { Channel, Func, StoredConfig, Watchdog } from '../types';
import { EditHistory, MAX_STEPS, pagesOf, type EditorState } from './history';
import { channelsEqual, watchdogsEqual } from './records';
import {
	applyConfigToEditor,
	channelWriteRunning,
	commitChannelEdits,
	commitNameEdit,
	commitWatchdogEdits,
	connection,
	deviceChannels,
	deviceWatchdog,
	discardChannelEdits,
	discardNameEdit,
	discardWatchdogEdits,
	editedChannels,
	editedName,
	editedWatchdog,
	flashRunning,
	module,
	resetModuleState,
	setChannelEdit,
	setNameEdit,
	setWatchdogEdit
} from './stores';
import {
	historyShortcut,
	historyStatus,
	redoEdit,
	replays,
	undoEdit,
	type HistoryKey
} from './undo';

// What a person does in the editors, as the pages turn it into edits, and what the module
// reports on its own between them.
type Op =
	| ['t1' | 't2', number, number] // a key typed into a channel's time: the value it stores
	| ['base', number, 's' | 'ms'] // a time's base chosen: the time becomes 1 in that base
	| ['func', number, Func]
	| ['input', number, number] // an input toggle clicked
	| ['timeout', number] // a key typed into the watchdog's timeout: the tenths it stores
	| ['output', number] // a watchdog output clicked
	| ['name', string] // a key typed into the name field: the whole text
	| ['load', StoredConfig]
	| ['leave'] // the field is left, or Enter pressed in it
	| ['report', number, Channel] // the module reports a channel; no edit of the person's
	| ['undo']
	| ['redo'];

const START: EditorState = {
	channels: [channel({ t1: ms(1) }), blink, null],
	watchdog: { timeout_tenths: 50, outputs: 1 },
	name: 'Pump'
};

const LOADED: StoredConfig = {
	version: 1,
	module_name: 'Lift',
	channels: [channel({ func: 'anzug', t1: s(9) }), channel(), channel({ inputs: 0x80 })],
	watchdog: { timeout_tenths: 0, outputs: 0x80 }
};

function withChannel(state: EditorState, index: number, change: (c: Channel) => Channel) {
	const channels = state.channels.map((c, i) => (i === index && c !== null ? change(c) : c));
	return { ...state, channels };
}

function withWatchdog(state: EditorState, change: (w: Watchdog) => Watchdog) {
	return { ...state, watchdog: state.watchdog === null ? null : change(state.watchdog) };
}

/** Runs `ops` on the editors holding `START`; the editors' content and what can be taken. */
function run(ops: Op[]) {
	const history = new EditHistory();
	let state = START;
	const edit = (next: EditorState, kind: 'edit' | 'load' = 'edit') => {
		history.record(state, next, kind);
		state = next;
	};
	for (const op of ops) {
		switch (op[0]) {
			case 't1':
			case 't2': {
				const [key, i, value] = op;
				edit(withChannel(state, i, (c) => ({ ...c, [key]: { ...c[key], value } })));
				break;
			}
			case 'base':
				edit(withChannel(state, op[1], (c) => ({ ...c, t1: { value: 1, base: op[2] } })));
				break;
			case 'func':
				edit(withChannel(state, op[1], (c) => ({ ...c, func: op[2], t1: { ...c.t1, value: 1 } })));
				break;
			case 'input':
				edit(withChannel(state, op[1], (c) => ({ ...c, inputs: c.inputs ^ (1 << op[2]) })));
				break;
			case 'timeout':
				edit(withWatchdog(state, (w) => ({ ...w, timeout_tenths: op[1] })));
				break;
			case 'output':
				edit(withWatchdog(state, (w) => ({ ...w, outputs: w.outputs ^ (1 << op[1]) })));
				break;
			case 'name':
				edit({ ...state, name: op[1] });
				break;
			case 'load':
				edit({ ...state, channels: op[1].channels, watchdog: op[1].watchdog }, 'load');
				break;
			case 'leave':
				history.endTyping();
				break;
			case 'report':
				state = withChannel(state, op[1], () => op[2]);
				break;
			case 'undo':
				state = history.undo(state)?.state ?? state;
				break;
			case 'redo':
				state = history.redo(state)?.state ?? state;
				break;
		}
	}
	return { state, ...get(history) };
}

/** The editors' content in short: what the cases below look at. */
function summary(state: EditorState): string {
	const time = (c: Channel | null, key: 't1' | 't2') =>
		c === null ? '-' : `${c[key].value}${c[key].base}`;
	const [c0, c1, c2] = state.channels.map((c) => c ?? null);
	return [
		`c0 ${c0?.func} ${time(c0 ?? null, 't1')} in${c0?.inputs}`,
		`c1 ${time(c1 ?? null, 't1')}/${time(c1 ?? null, 't2')} in${c1?.inputs}`,
		`c2 ${c2 === null ? 'null' : `in${c2?.inputs}`}`,
		`wd ${state.watchdog?.timeout_tenths}/${state.watchdog?.outputs}`,
		`name ${state.name}`
	].join(' | ');
}

const AT_START = summary(START);

describe('edit history', () => {
	const cases: {
		what: string;
		ops: Op[];
		shows: string;
		canUndo: boolean;
		canRedo: boolean;
	}[] = [
		{
			what: 'nothing done: nothing to take',
			ops: [['undo'], ['redo']],
			shows: AT_START,
			canUndo: false,
			canRedo: false
		},
		{
			what: '"250" typed into a time (cleared first) goes with one undo',
			ops: [['t1', 0, 0], ['t1', 0, 0], ['t1', 0, 0], ['t1', 0, 3], ['leave'], ['undo']],
			shows: AT_START,
			canUndo: false,
			canRedo: true
		},
		{
			what: 'and comes back with one redo',
			ops: [['t1', 0, 0], ['t1', 0, 3], ['leave'], ['undo'], ['redo']],
			shows: AT_START.replace('c0 direct 1ms', 'c0 direct 3ms'),
			canUndo: true,
			canRedo: false
		},
		{
			what: 'the same field typed into again after leaving it is a new step',
			ops: [['t1', 0, 5], ['leave'], ['t1', 0, 7], ['undo']],
			shows: AT_START.replace('c0 direct 1ms', 'c0 direct 5ms'),
			canUndo: true,
			canRedo: true
		},
		{
			what: 'another field of the same channel is a step of its own',
			ops: [['t1', 1, 8], ['t2', 1, 9], ['undo']],
			shows: AT_START.replace('c1 5ms/2s', 'c1 8ms/2s'),
			canUndo: true,
			canRedo: true
		},
		{
			what: 'the same field of another channel is a step of its own',
			ops: [['t1', 0, 8], ['t1', 1, 9], ['undo']],
			shows: AT_START.replace('c0 direct 1ms', 'c0 direct 8ms'),
			canUndo: true,
			canRedo: true
		},
		{
			what: 'typed back to the value it had: no step is left',
			ops: [
				['t1', 0, 4],
				['t1', 0, 1]
			],
			shows: AT_START,
			canUndo: false,
			canRedo: false
		},
		{
			what: 'typed back and on again: one step from the start',
			ops: [['input', 0, 0], ['t1', 0, 4], ['t1', 0, 1], ['t1', 0, 6], ['undo']],
			shows: AT_START.replace('c0 direct 1ms in0', 'c0 direct 1ms in1'),
			canUndo: true,
			canRedo: true
		},
		{
			what: 'a toggle is one step each, also on the same input',
			ops: [['input', 1, 2], ['input', 1, 2], ['undo']],
			shows: AT_START.replace('in3', 'in7'),
			canUndo: true,
			canRedo: true
		},
		{
			what: 'a base chosen right after typing the value is a step of its own',
			ops: [['t1', 0, 5], ['base', 0, 's'], ['undo']],
			shows: AT_START.replace('c0 direct 1ms', 'c0 direct 5ms'),
			canUndo: true,
			canRedo: true
		},
		{
			what: 'a function change that also sets a time is one step, not typing',
			ops: [['t1', 1, 0], ['func', 1, 'period'], ['t1', 1, 4], ['undo'], ['undo']],
			shows: AT_START.replace('c1 5ms/2s', 'c1 0ms/2s'),
			canUndo: true,
			canRedo: true
		},
		{
			what: 'undo in the middle of typing ends the step: the next key starts a new one',
			ops: [['t1', 0, 5], ['undo'], ['t1', 0, 7], ['undo'], ['redo']],
			shows: AT_START.replace('c0 direct 1ms', 'c0 direct 7ms'),
			canUndo: true,
			canRedo: false
		},
		{
			what: 'a new edit after undo drops what could be redone',
			ops: [['input', 0, 1], ['input', 0, 2], ['undo'], ['output', 4], ['redo']],
			shows: AT_START.replace('c0 direct 1ms in0', 'c0 direct 1ms in2').replace(
				'wd 50/1',
				'wd 50/17'
			),
			canUndo: true,
			canRedo: false
		},
		{
			what: 'the watchdog timeout groups while typed, its outputs do not',
			ops: [['timeout', 10], ['timeout', 15], ['output', 3], ['output', 3], ['undo'], ['undo']],
			shows: AT_START.replace('wd 50/1', 'wd 15/1'),
			canUndo: true,
			canRedo: true
		},
		{
			what: 'the timeout typed, an output clicked, both undone',
			ops: [['timeout', 10], ['timeout', 15], ['output', 3], ['undo'], ['undo']],
			shows: AT_START,
			canUndo: false,
			canRedo: true
		},
		{
			what: 'a name typed key by key goes with one undo',
			ops: [['name', 'Pum'], ['name', 'Pu'], ['name', 'Pul'], ['name', 'Pull'], ['undo']],
			shows: AT_START,
			canUndo: false,
			canRedo: true
		},
		{
			what: 'a loaded configuration is one step over every channel and the watchdog',
			ops: [['input', 1, 7], ['load', LOADED], ['undo']],
			shows: AT_START.replace('in3', 'in131'),
			canUndo: true,
			canRedo: true
		},
		{
			what: 'and redone, it is back whole',
			ops: [['load', LOADED], ['undo'], ['redo']],
			shows: 'c0 anzug 9s in0 | c1 0ms/0ms in0 | c2 in128 | wd 0/128 | name Pump',
			canUndo: true,
			canRedo: false
		},
		{
			what: 'typing right after a load does not join the load',
			ops: [['load', LOADED], ['t1', 0, 7], ['undo']],
			shows: 'c0 anzug 9s in0 | c1 0ms/0ms in0 | c2 in128 | wd 0/128 | name Pump',
			canUndo: true,
			canRedo: true
		},
		{
			what: 'undo and redo keep a channel the module reported since, when the step left it alone',
			ops: [['output', 2], ['report', 1, channel({ func: 'puls' })], ['undo'], ['redo']],
			shows: AT_START.replace('c1 5ms/2s in3', 'c1 0ms/0ms in0').replace('wd 50/1', 'wd 50/5'),
			canUndo: true,
			canRedo: false
		},
		{
			what: 'undo puts back the channel the step changed, over a later report',
			ops: [['input', 1, 4], ['report', 1, channel({ func: 'puls' })], ['undo']],
			shows: AT_START,
			canUndo: false,
			canRedo: true
		},
		{
			what: 'a channel that was not read yet when loaded goes back to not read',
			ops: [['load', LOADED], ['undo']],
			shows: AT_START,
			canUndo: false,
			canRedo: true
		}
	];

	it.each(cases)('$what', ({ ops, shows, canUndo, canRedo }) => {
		const result = run(ops);
		expect(summary(result.state)).toBe(shows);
		expect({ canUndo: result.canUndo, canRedo: result.canRedo }).toEqual({ canUndo, canRedo });
	});

	it('keeps the latest steps when there are very many', () => {
		const toggles: Op[] = Array.from({ length: MAX_STEPS + 5 }, () => ['input', 0, 3]);
		const undos: Op[] = Array.from({ length: MAX_STEPS }, () => ['undo']);
		const result = run([...toggles, ...undos]);
		expect(result.canUndo).toBe(false);
		// 205 toggles, 200 taken back: five remain, an odd count, so input 3 stays on.
		expect(result.state.channels[0]?.inputs).toBe(8);
	});

	it('hands out new records, so an edit of the editors cannot reach into a step', () => {
		const history = new EditHistory();
		const next = withChannel(START, 1, (c) => ({ ...c, inputs: 0 }));
		history.record(START, next);
		const undone = history.undo(next);
		expect(undone?.state.channels[1]).toEqual(blink);
		expect(undone?.state.channels[1]).not.toBe(START.channels[1]);
		expect(undone?.state.channels[1]?.t1).not.toBe(blink.t1);
	});
});

describe('where an undone step shows', () => {
	it.each([
		{ kind: 'edit', channels: [2], watchdog: false, name: false, pages: ['/channels'] },
		{ kind: 'edit', channels: [], watchdog: true, name: false, pages: ['/watchdog'] },
		{ kind: 'edit', channels: [], watchdog: false, name: true, pages: ['/'] },
		{
			kind: 'load',
			channels: [0, 1],
			watchdog: true,
			name: false,
			pages: ['/channels', '/watchdog', '/configs']
		},
		{ kind: 'load', channels: [], watchdog: true, name: false, pages: ['/watchdog', '/configs'] },
		{ kind: 'discard', channels: [], watchdog: true, name: false, pages: ['/watchdog'] }
	] as const)('$kind of $channels, watchdog $watchdog, name $name', ({ pages, ...step }) => {
		expect(pagesOf({ kind: step.kind, parts: step })).toEqual(pages);
	});
});

describe('keys', () => {
	const key = (fields: Partial<HistoryKey>): HistoryKey => ({
		key: '',
		code: '',
		ctrlKey: false,
		metaKey: false,
		shiftKey: false,
		altKey: false,
		...fields
	});
	it.each([
		[{ ctrlKey: true, key: 'z', code: 'KeyZ' }, 'undo'],
		// Shift gives the capital letter.
		[{ ctrlKey: true, shiftKey: true, key: 'Z', code: 'KeyZ' }, 'redo'],
		[{ ctrlKey: true, key: 'y', code: 'KeyY' }, 'redo'],
		// German layout: the key labelled Z sits where Y is on an English one.
		[{ ctrlKey: true, key: 'z', code: 'KeyY' }, 'undo'],
		[{ ctrlKey: true, key: 'y', code: 'KeyZ' }, 'redo'],
		// A layout without Latin letters: the key's place decides.
		[{ ctrlKey: true, key: 'я', code: 'KeyZ' }, 'undo'],
		[{ ctrlKey: true, shiftKey: true, key: 'Я', code: 'KeyZ' }, 'redo'],
		[{ ctrlKey: true, shiftKey: true, key: 'Y', code: 'KeyY' }, null],
		[{ key: 'z', code: 'KeyZ' }, null],
		[{ shiftKey: true, key: 'Z', code: 'KeyZ' }, null],
		// Ctrl+Alt is AltGr: it types a character.
		[{ ctrlKey: true, altKey: true, key: 'z', code: 'KeyZ' }, null],
		[{ ctrlKey: true, key: 'a', code: 'KeyA' }, null]
	] as const)('%o → %s', (fields, action) => {
		expect(historyShortcut(key(fields))).toBe(action);
	});
});

describe('undo in the editors', () => {
	const wd: Watchdog = { timeout_tenths: 50, outputs: 1 };
	const edited = () => ({
		channels: get(editedChannels),
		watchdog: get(editedWatchdog),
		name: get(editedName)
	});

	/** Connected, with the module's channels 0 and 1, watchdog and name read. */
	function connected() {
		connection.set({ status: 'connected', port: '/dev/ttyUSB0' });
		const device = [channel({ t1: ms(1) }), blink, null, null, null, null, null, null];
		deviceChannels.set(device);
		editedChannels.set(device.map((c) => (c === null ? null : structuredClone(c))));
		deviceWatchdog.set(wd);
		editedWatchdog.set({ ...wd });
		module.set({ name: 'Pump' });
		editedName.set('Pump');
	}

	afterEach(() => {
		channelWriteRunning.set(false);
		flashRunning.set(false);
		resetModuleState();
	});

	it('takes back channel, watchdog and name edits in turn, and the editors follow', () => {
		connected();
		const start = edited();
		setChannelEdit(0, channel({ t1: ms(3) }));
		setWatchdogEdit({ timeout_tenths: 15, outputs: 1 });
		setNameEdit('Pumpe');
		expect(get(historyStatus)).toEqual({ canUndo: true, canRedo: false });

		const shown = get(replays);
		expect(undoEdit()?.parts).toEqual({ channels: [], watchdog: false, name: true });
		expect(get(editedName)).toBe('Pump');
		expect(undoEdit()?.parts.watchdog).toBe(true);
		expect(get(editedWatchdog)).toEqual(wd);
		expect(undoEdit()?.parts.channels).toEqual([0]);
		expect(edited()).toEqual(start);
		expect(undoEdit()).toBeNull();
		// Every step taken tells the fields to show the stored value again.
		expect(get(replays)).toBe(shown + 3);
		expect(get(historyStatus)).toEqual({ canUndo: false, canRedo: true });

		redoEdit();
		redoEdit();
		expect(get(editedChannels)[0]).toEqual(channel({ t1: ms(3) }));
		expect(get(editedWatchdog)).toEqual({ timeout_tenths: 15, outputs: 1 });
		expect(get(editedName)).toBe('Pump');
	});

	it('takes back a loaded configuration in one step', () => {
		connected();
		const start = edited();
		applyConfigToEditor({ ...LOADED, channels: Array(8).fill(channel({ func: 'cross' })) });
		expect(undoEdit()?.kind).toBe('load');
		expect(edited()).toEqual(start);
		expect(get(historyStatus).canUndo).toBe(false);
	});

	it.each([
		['the end of the connection', resetModuleState],
		['a new connection', () => connection.set({ status: 'connecting', port: '/dev/ttyUSB1' })]
	])('forgets every step on %s', (_, end) => {
		connected();
		setChannelEdit(1, channel());
		setWatchdogEdit({ timeout_tenths: 0, outputs: 1 });
		undoEdit();
		end();
		expect(get(historyStatus)).toEqual({ canUndo: false, canRedo: false });
		expect(undoEdit()).toBeNull();
		expect(redoEdit()).toBeNull();
	});

	const dirty = () => ({
		channel1: !channelsEqual(get(deviceChannels)[1] ?? null, get(editedChannels)[1] ?? null),
		watchdog: !watchdogsEqual(get(deviceWatchdog), get(editedWatchdog)),
		name: (get(module)?.name ?? '') !== get(editedName)
	});

	it.each([
		{
			what: 'the channels',
			make: () => setChannelEdit(1, channel({ func: 'cross' })),
			discard: discardChannelEdits,
			modified: { channel1: true, watchdog: false, name: false }
		},
		{
			what: 'the watchdog',
			make: () => setWatchdogEdit({ timeout_tenths: 0, outputs: 1 }),
			discard: discardWatchdogEdits,
			modified: { channel1: false, watchdog: true, name: false }
		},
		{
			what: 'the name',
			make: () => setNameEdit('Pumpe'),
			discard: discardNameEdit,
			modified: { channel1: false, watchdog: false, name: true }
		}
	])(
		'takes a discard of $what back with one undo, and redoes it',
		({ make, discard, modified }) => {
			connected();
			make();
			const edits = edited();
			discard();
			expect(dirty()).toEqual({ channel1: false, watchdog: false, name: false });
			expect(undoEdit()?.kind).toBe('discard');
			expect(edited()).toEqual(edits);
			expect(dirty()).toEqual(modified);
			redoEdit();
			expect(dirty()).toEqual({ channel1: false, watchdog: false, name: false });
			// The edit before the discard is still there to undo.
			undoEdit();
			expect(undoEdit()?.kind).toBe('edit');
			expect(dirty()).toEqual({ channel1: false, watchdog: false, name: false });
		}
	);

	it('keeps what was typed when the field is discarded while typing', () => {
		connected();
		// "3", then "30" typed into channel 0's time: one step so far.
		setChannelEdit(0, channel({ t1: ms(3) }));
		setChannelEdit(0, channel({ t1: ms(30) }));
		discardChannelEdits();
		undoEdit();
		expect(get(editedChannels)[0]).toEqual(channel({ t1: ms(30) }));
		undoEdit();
		expect(get(editedChannels)[0]).toEqual(channel({ t1: ms(1) }));
	});

	it.each([
		{
			what: 'a channel write',
			make: () => setChannelEdit(1, channel({ func: 'cross' })),
			write: () => commitChannelEdits(get(editedChannels), [false, true]),
			modified: { channel1: true, watchdog: false, name: false }
		},
		{
			what: 'a watchdog write',
			make: () => setWatchdogEdit({ timeout_tenths: 0, outputs: 1 }),
			write: () => commitWatchdogEdits(get(editedWatchdog)!),
			modified: { channel1: false, watchdog: true, name: false }
		},
		{
			what: 'a name write',
			make: () => setNameEdit('Pumpe'),
			write: () => commitNameEdit(get(editedName)),
			modified: { channel1: false, watchdog: false, name: true }
		}
	])(
		'undoes a written edit after $what: the value from before shows as modified against the module',
		({ make, write, modified }) => {
			connected();
			const start = edited();
			make();
			const written = edited();
			write();
			expect(dirty()).toEqual({ channel1: false, watchdog: false, name: false });
			expect(get(historyStatus)).toEqual({ canUndo: true, canRedo: false });

			undoEdit();
			expect(edited()).toEqual(start);
			expect(dirty()).toEqual(modified);
			redoEdit();
			expect(edited()).toEqual(written);
			expect(dirty()).toEqual({ channel1: false, watchdog: false, name: false });
		}
	);

	it('starts a new step for keys typed into the same field after a write', () => {
		connected();
		setWatchdogEdit({ timeout_tenths: 10, outputs: 1 });
		commitWatchdogEdits(get(editedWatchdog)!);
		setWatchdogEdit({ timeout_tenths: 15, outputs: 1 });
		undoEdit();
		// Back to what was written, not to what the module held before it.
		expect(get(editedWatchdog)).toEqual({ timeout_tenths: 10, outputs: 1 });
		expect(dirty().watchdog).toBe(false);
	});

	it.each([
		['a channel write', channelWriteRunning],
		['a flash', flashRunning]
	])('is off while %s runs and on again after it', (_, running) => {
		connected();
		setWatchdogEdit({ timeout_tenths: 0, outputs: 1 });
		running.set(true);
		expect(get(historyStatus)).toEqual({ canUndo: false, canRedo: false });
		expect(undoEdit()).toBeNull();
		expect(get(editedWatchdog)?.timeout_tenths).toBe(0);
		running.set(false);
		expect(get(historyStatus).canUndo).toBe(true);
		undoEdit();
		expect(get(editedWatchdog)).toEqual(wd);
	});
});
