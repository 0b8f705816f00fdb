// A module that takes the place of another: the connected module, new to the journal, gets
// the configuration a module of its model was last verified to hold. The core decides which
// modules qualify and what the replacement came to; this shows the review, sends what differs
// and checks it, as every write does.

import { get, writable } from 'svelte/store';
import { runAction, showFailure } from './action';
import {
	planWrite,
	replaceFinish,
	replaceStart,
	writeChannels,
	writeName,
	writeWatchdog
} from './bridge';
import { phraseChanges } from './changes';
import { review } from './components/Dialog/dialogs';
import { entryTime } from './journal';
import { locale, t } from './messages';
import {
	commitChannelEdits,
	commitNameEdit,
	commitWatchdogEdits,
	connection,
	deviceChannels,
	deviceWatchdog,
	module
} from './state';
import { CHANNEL_COUNT, type Change, type ReplaceCandidate } from './types';
import { followChannelWrite } from './writeAccount';
import { coreDeps, verifyChannels, verifyName, verifyWatchdog } from './verify';
import { RESTART_GRACE_MS } from './writes';

/** What the last replacement came to: the core's result word, until dismissed. */
export interface ReplaceOutcome {
	old: string;
	result: string;
}
export const replaceOutcome = writable<ReplaceOutcome | null>(null);

const connected = () => get(connection).status === 'connected';

/** What a plan writes: the name, the watchdog, and which channels. */
export function planParts(plan: readonly Change[]): {
	name: boolean;
	watchdog: boolean;
	channels: boolean[];
} {
	const channels = Array.from({ length: CHANNEL_COUNT }, () => false);
	for (const change of plan) if ('channel' in change) channels[change.channel] = true;
	return {
		name: plan.some((c) => c.field === 'name'),
		watchdog: plan.some((c) => c.field === 'timeout' || c.field === 'outputs'),
		channels
	};
}

/**
 * Reviews what the connected module gets from `candidate`, writes it, checks it and has the
 * core record the replacement. `setBusy` is the caller's writing flag.
 */
export async function replaceWith(
	candidate: ReplaceCandidate,
	setBusy: (busy: boolean) => void
): Promise<void> {
	const tr = get(t);
	const { config } = candidate;
	const old = candidate.module;
	let plan: Change[];
	try {
		plan = await planWrite(
			{
				module_name: get(module)?.name ?? null,
				channels: get(deviceChannels),
				watchdog: get(deviceWatchdog)
			},
			{ module_name: config.module_name, channels: config.channels, watchdog: config.watchdog }
		);
	} catch (error) {
		showFailure(error);
		return;
	}
	const phrased = phraseChanges(plan, tr, get(locale));
	const confirmed = await review({
		title: tr('replace.review_title', { name: old.name || old.serial }),
		message: tr('replace.review_message', {
			name: old.name || old.serial,
			serial: old.serial,
			date: entryTime(candidate.verified.time, get(locale)),
			user: candidate.verified.user
		}),
		channels: phrased.channels,
		rows: phrased.rows,
		choose: false,
		fromHeading: tr('review.module'),
		toHeading: tr('review.new'),
		empty: tr('review.nothing'),
		warningsNote: tr('review_marks.note'),
		noneChecked: tr('review.none_checked'),
		confirm: tr('replace.write'),
		cancel: tr('questions.cancel')
	});
	if (confirmed === null || !connected()) return;
	try {
		await replaceStart(old.serial);
	} catch (error) {
		showFailure(error);
		return;
	}
	const parts = planParts(plan);
	const anyChannel = parts.channels.some(Boolean);
	const follow = anyChannel ? followChannelWrite() : null;
	const outcome = await runAction(setBusy, async () => {
		if (parts.name) {
			await writeName(config.module_name);
			if (connected()) commitNameEdit(config.module_name);
		}
		if (parts.watchdog) {
			await writeWatchdog(config.watchdog);
			if (connected()) commitWatchdogEdits(config.watchdog);
		}
		if (anyChannel) {
			await writeChannels(config.channels, parts.channels);
			if (connected()) commitChannelEdits(config.channels, parts.channels);
		}
	});
	// Each check tells the core what came back; the core counts them for the replacement.
	if (outcome.ok && connected()) {
		const restarted = follow === null || (await follow.announced(RESTART_GRACE_MS));
		follow?.stop();
		if (parts.name) await verifyName(config.module_name);
		if (parts.watchdog) await verifyWatchdog(config.watchdog);
		if (anyChannel) await verifyChannels(config.channels, parts.channels, coreDeps, restarted);
	} else {
		follow?.stop();
	}
	try {
		const finished = await replaceFinish();
		replaceOutcome.set({ old: old.serial, result: finished?.result ?? 'failed' });
	} catch (error) {
		showFailure(error);
	}
}

// An outcome belongs to the connection it was made on.
connection.subscribe((c) => {
	if (c.status !== 'connected') replaceOutcome.set(null);
});
