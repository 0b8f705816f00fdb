// What loading a configuration or a preset into the editors changed there, said in one short
// notice: "“All Direct” loaded: 8 channels and the watchdog changed; the watchdog is now off."
//
// The core's change list (`planWrite` from what the editors held before the load to what they
// hold after it) decides what changed; this module counts and words it. The notice stays while
// something it names still holds the loaded value and is not written yet; it goes once all of
// that is written, discarded or edited away, when the next load replaces it, when it is
// dismissed, and with the connection.

import { derived, writable, type Readable } from 'svelte/store';
import { planWrite } from './bridge';
import { formatDecimal } from './fields';
import type { Locale, Translate } from './messages';
import {
	channelsEqual,
	connection,
	deviceChannels,
	deviceWatchdog,
	editedChannels,
	editedWatchdog,
	watchdogsEqual
} from './state';
import type { EditorState } from './state/history';
import type { Change, Channel, Watchdog } from './types';
import { secondsFromTenths } from './watchdog';

/** What a load changed in the editors. */
export interface LoadSummary {
	/** The changed channels, ascending. */
	channels: number[];
	/** The watchdog's timeout or outputs changed. */
	watchdog: boolean;
	/**
	 * The load switched the watchdog off (timeout 0) or on (a timeout where there was none);
	 * null when it did neither. `timeoutTenths` is the new timeout.
	 */
	switched: { to: 'off' } | { to: 'on'; timeoutTenths: number } | null;
}

/** Counts the core's change list of a load. */
export function summarizeLoad(changes: readonly Change[]): LoadSummary {
	const channels = new Set<number>();
	let watchdog = false;
	let switched: LoadSummary['switched'] = null;
	for (const change of changes) {
		if ('channel' in change) channels.add(change.channel);
		else if (change.field === 'timeout' || change.field === 'outputs') watchdog = true;
		if (change.field !== 'timeout') continue;
		if (change.to === 0) switched = { to: 'off' };
		else if (change.from === null || change.from === 0) {
			switched = { to: 'on', timeoutTenths: change.to };
		}
	}
	return { channels: [...channels].sort((a, b) => a - b), watchdog, switched };
}

/** The notice's sentence for a load of `name`. */
export function loadText(name: string, summary: LoadSummary, t: Translate, locale: Locale): string {
	const count = summary.channels.length;
	const changed =
		count > 0 && summary.watchdog
			? t('loaded.channels_and_watchdog', { count })
			: count > 0
				? t('loaded.channels', { count })
				: summary.watchdog
					? t('loaded.watchdog')
					: t('loaded.nothing');
	const parts = [changed];
	if (summary.switched?.to === 'off') parts.push(t('loaded.watchdog_off'));
	else if (summary.switched?.to === 'on') {
		const seconds = formatDecimal(secondsFromTenths(summary.switched.timeoutTenths), locale);
		parts.push(t('loaded.watchdog_on', { seconds }));
	}
	return t('loaded.text', { name, changes: parts.join('; ') });
}

export interface LoadNote {
	name: string;
	summary: LoadSummary;
	/** What the load put into the editors. */
	loaded: EditorState;
}

const note = writable<LoadNote | null>(null);

// The note belongs to the connection it was made on.
connection.subscribe((c) => {
	if (c.status !== 'connected') note.set(null);
});

/**
 * Says what the load of `name` changed: the editors held `before` and now hold `after`. A
 * failing change list leaves no note and rejects.
 */
export async function noteLoad(name: string, before: EditorState, after: EditorState) {
	note.set(null);
	const changes = await planWrite(
		{ channels: [...before.channels], watchdog: before.watchdog },
		{ channels: [...after.channels], watchdog: after.watchdog }
	);
	note.set({ name, summary: summarizeLoad(changes), loaded: after });
}

export function dismissLoadNote(): void {
	note.set(null);
}

interface Sides {
	deviceChannels: readonly (Channel | null)[];
	editedChannels: readonly (Channel | null)[];
	deviceWatchdog: Watchdog | null;
	editedWatchdog: Watchdog | null;
}

/**
 * Some part the load changed still holds the loaded value and differs from the module. A load
 * that changed nothing holds as long as the editors are as it left them.
 */
export function loadNoteHolds(note: LoadNote, sides: Sides): boolean {
	const { channels, watchdog } = note.summary;
	if (channels.length === 0 && !watchdog) {
		return (
			note.loaded.channels.every((c, i) => channelsEqual(c, sides.editedChannels[i] ?? null)) &&
			watchdogsEqual(note.loaded.watchdog, sides.editedWatchdog)
		);
	}
	const channelHolds = channels.some((i) => {
		const loaded = note.loaded.channels[i] ?? null;
		const edited = sides.editedChannels[i] ?? null;
		return channelsEqual(loaded, edited) && !channelsEqual(edited, sides.deviceChannels[i] ?? null);
	});
	const watchdogHolds =
		watchdog &&
		watchdogsEqual(note.loaded.watchdog, sides.editedWatchdog) &&
		!watchdogsEqual(sides.editedWatchdog, sides.deviceWatchdog);
	return channelHolds || watchdogHolds;
}

/** The note to show now, or null. */
export const loadNote: Readable<LoadNote | null> = derived(
	[note, deviceChannels, editedChannels, deviceWatchdog, editedWatchdog],
	([current, dc, ec, dw, ew]) =>
		current !== null &&
		loadNoteHolds(current, {
			deviceChannels: dc,
			editedChannels: ec,
			deviceWatchdog: dw,
			editedWatchdog: ew
		})
			? current
			: null
);
