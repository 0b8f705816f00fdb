// Feeds the core's events into the stores.

import { get } from 'svelte/store';
import { listen, onBatchEnd, type EventMap } from '../bridge';
import { CHANNEL_COUNT, type ChannelEvent, type Watchdog } from '../types';
import { droppedEdits, keptEdits, ownerByIdentity, ownerBySerial, type Owner } from './kept';
import { noteDisconnected, noteReport } from './notices';
import { channelsEqual, copyChannel, copyWatchdog, watchdogsEqual } from './records';
import {
	applyMaskReports,
	connection,
	deviceChannels,
	deviceWatchdog,
	editedChannels,
	editedName,
	editedWatchdog,
	flashProgress,
	module,
	resetModuleState,
	showError,
	writeProgress,
	type MaskReport
} from './stores';

/**
 * One core event as the stores take it; `time` is when it came (ms since the epoch, now when
 * left out).
 */
export type CoreMessage = { time?: number } & (
	| { type: 'identity'; payload: EventMap['module://identity'] }
	| { type: 'version'; payload: string }
	| { type: 'serial'; payload: number[] }
	| { type: 'name'; payload: string }
	| { type: 'channel'; payload: ChannelEvent }
	| { type: 'watchdog'; payload: Watchdog }
	| { type: 'inputs'; payload: number }
	| { type: 'outputs'; payload: number }
	| { type: 'alive'; payload: null }
	| { type: 'parseError'; payload: string }
	| { type: 'writeProgress'; payload: EventMap['module://write-progress'] }
	| { type: 'flashProgress'; payload: EventMap['flash://progress'] }
	| { type: 'disconnected'; payload: string }
);

/** The events the interface follows, with the tag each becomes. */
const EVENTS = {
	'module://identity': 'identity',
	'module://version': 'version',
	'module://serial': 'serial',
	'module://name': 'name',
	'module://channel': 'channel',
	'module://watchdog': 'watchdog',
	'module://inputs': 'inputs',
	'module://outputs': 'outputs',
	'module://alive': 'alive',
	'module://parse-error': 'parseError',
	'module://write-progress': 'writeProgress',
	'flash://progress': 'flashProgress',
	'serial://disconnected': 'disconnected'
} as const satisfies Partial<Record<keyof EventMap, CoreMessage['type']>>;

/** The messages that stand for a line the module sent. */
const REPORTS = new Set<CoreMessage['type']>([
	'identity',
	'version',
	'serial',
	'name',
	'channel',
	'watchdog',
	'inputs',
	'outputs',
	'alive',
	'parseError'
]);

/**
 * Settles the edits kept through a lost connection once the module says who it is: the same
 * module takes them as its edits; another one does not, and they go, with a word.
 */
function settleKeptEdits(owner: Owner): void {
	const kept = get(keptEdits);
	if (kept === null || owner === 'unknown') return;
	keptEdits.set(null);
	if (owner === 'same') return;
	// What this module reported so far becomes the editors' again; the rest fills in as it
	// reports.
	const mod = get(module);
	const watchdog = get(deviceWatchdog);
	editedChannels.set(get(deviceChannels).map((c) => (c === null ? null : copyChannel(c))));
	editedWatchdog.set(watchdog === null ? null : copyWatchdog(watchdog));
	editedName.set(mod?.name ?? '');
	droppedEdits.set(kept.port);
}

// A connection on another port is not the module the edits were kept for.
connection.subscribe((c) => {
	const kept = get(keptEdits);
	if (c.status === 'connected' && kept !== null && c.port !== kept.port) settleKeptEdits('other');
});

/**
 * Applies one event. Fresh module values always go to the device side; the edited side takes
 * them only while it is empty or already equal, so an edit survives a re-read and shows as
 * modified against the new value. The same holds for edits kept through a lost connection:
 * the reports after the reconnect don't overwrite them.
 */
export function applyCoreMessage(message: CoreMessage): void {
	if (REPORTS.has(message.type)) noteReport();
	switch (message.type) {
		case 'identity': {
			const { payload } = message;
			module.set({ ...payload, serial: [...payload.serial] });
			const kept = get(keptEdits);
			if (kept !== null) settleKeptEdits(ownerByIdentity(kept, payload.model, payload.suffix));
			break;
		}
		case 'version':
			module.update((m) => ({ ...m, firmware: message.payload }));
			break;
		case 'serial': {
			module.update((m) => ({ ...m, serial: [...message.payload] }));
			const kept = get(keptEdits);
			if (kept !== null) settleKeptEdits(ownerBySerial(kept, message.payload));
			break;
		}
		case 'name': {
			const name = message.payload;
			module.update((m) => ({ ...m, name }));
			const edited = get(editedName);
			if (edited === '' || edited === name) editedName.set(name);
			break;
		}
		case 'channel': {
			const { index, channel } = message.payload;
			if (!Number.isInteger(index) || index < 0 || index >= CHANNEL_COUNT) break;
			deviceChannels.update((list) => list.map((c, i) => (i === index ? channel : c)));
			const edited = get(editedChannels)[index] ?? null;
			if (edited === null || channelsEqual(edited, channel)) {
				editedChannels.update((list) =>
					list.map((c, i) => (i === index ? copyChannel(channel) : c))
				);
			}
			break;
		}
		case 'watchdog': {
			const watchdog = message.payload;
			deviceWatchdog.set(copyWatchdog(watchdog));
			const edited = get(editedWatchdog);
			if (edited === null || watchdogsEqual(edited, watchdog)) {
				editedWatchdog.set(copyWatchdog(watchdog));
			}
			break;
		}
		case 'inputs':
		case 'outputs':
			applyMaskReports([
				{ kind: message.type, time: message.time ?? Date.now(), mask: message.payload }
			]);
			break;
		case 'alive':
			break;
		case 'parseError':
			// What the module sent is no longer true once it is disconnected.
			showError(message.payload, 'disconnect');
			break;
		case 'writeProgress':
			writeProgress.set(message.payload.kind === 'done' ? null : message.payload);
			break;
		case 'flashProgress':
			flashProgress.set(message.payload);
			break;
		case 'disconnected':
			// Looked at while the stores still say which connection was held.
			resetModuleState(noteDisconnected(message.payload) ? message.payload : null);
			break;
	}
}

let unsubscribe: (() => void) | null = null;

/**
 * Subscribes to every core event the stores follow and returns the action that ends all of
 * those subscriptions. While subscribed, a second call returns the same action and subscribes
 * to nothing more.
 */
export function subscribeToCore(): () => void {
	if (unsubscribe !== null) return unsubscribe;
	// The inputs and outputs reported in one batch go into their stores together at its end,
	// each report still passed on with its time; any other event first lets them in, so that
	// the order of the events stands.
	let live: MaskReport[] = [];
	const flushLive = () => {
		const reports = live;
		live = [];
		applyMaskReports(reports);
	};
	const batchEnd = onBatchEnd(flushLive);
	const stops = Object.entries(EVENTS).map(([event, type]) =>
		listen(event as keyof typeof EVENTS, (payload, time) => {
			if (batchEnd !== null && (type === 'inputs' || type === 'outputs')) {
				noteReport();
				live.push({ kind: type, time, mask: payload as number });
				return;
			}
			flushLive();
			applyCoreMessage({ type, payload, time } as CoreMessage);
		})
	);
	if (batchEnd !== null) stops.push(batchEnd);
	const end = () => {
		flushLive();
		for (const stop of stops) stop();
		if (unsubscribe === end) unsubscribe = null;
	};
	unsubscribe = end;
	return end;
}
