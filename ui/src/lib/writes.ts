// The writes to the module, as the pages start them: a review of what will change, the write
// of what was confirmed, taking exactly what was sent as the module's values, and a check of
// what the module reports afterwards.

import { get } from 'svelte/store';
import { runAction, showFailure } from './action';
import { planWrite, writeChannels, writeName, writeWatchdog } from './bridge';
import { phraseChanges } from './changes';
import { review } from './components/Dialog/dialogs';
import { locale, t } from './messages';
import {
	anyFieldInvalid,
	channelDirty,
	channelsBeingWritten,
	channelWriteRunning,
	commitChannelEdits,
	commitNameEdit,
	commitWatchdogEdits,
	connection,
	copyChannel,
	copyWatchdog,
	deviceChannels,
	deviceWatchdog,
	editedChannels,
	editedWatchdog,
	module,
	watchdogWriteRunning,
	writeProgress
} from './state';
import type { Change, Channel, ConfigSide } from './types';
import {
	channelVerification,
	nameVerification,
	verifyChannels,
	verifyName,
	verifyWatchdog,
	watchdogVerification,
	type Verification
} from './verify';

/** Stores the outcome of a check unless the connection ended meanwhile. */
async function check<T>(
	store: { set: (v: Verification<T> | null) => void },
	run: () => Promise<Verification<T>>
): Promise<void> {
	store.set({ kind: 'checking' });
	const result = await run();
	store.set(get(connection).status === 'connected' ? result : null);
}

/** The core's change list for a review, or null with the error shown in the notice. */
async function planOrShow(current: ConfigSide, wanted: ConfigSide): Promise<Change[] | null> {
	try {
		return await planWrite(current, wanted);
	} catch (error) {
		showFailure(error);
		return null;
	}
}

/**
 * Reviews the modified channels; the channels the user keeps checked are written, the module
 * reboots and the check follows. Unchecked channels keep their edits.
 */
export async function reviewAndWriteChannels(): Promise<void> {
	const edited = get(editedChannels);
	// A field that refuses what was typed holds back every way to a write, not only Write.
	if (get(channelWriteRunning) || get(anyFieldInvalid) || edited.some((c) => c === null)) return;
	const sent = (edited as Channel[]).map(copyChannel);
	const dirty = get(channelDirty);
	const tr = get(t);
	// Every modified channel differs from the module in at least one value, so each one has
	// rows here, and a channel without rows is not written.
	const plan = await planOrShow({ channels: get(deviceChannels) }, { channels: sent });
	if (plan === null) return;
	const changes = phraseChanges(plan, tr, get(locale)).channels.filter(
		(c) => dirty[c.index] === true
	);
	const picked = await review({
		title: tr('review.title'),
		message: tr('review.channels_message'),
		channels: changes,
		rows: [],
		pictures: changes.map(({ index }) => ({
			index,
			before: get(deviceChannels)[index] ?? null,
			after: sent[index]!
		})),
		choose: true,
		fromHeading: tr('review.module'),
		toHeading: tr('review.new'),
		empty: tr('review.nothing'),
		warningsNote: tr('review_marks.note'),
		noneChecked: tr('review.none_checked'),
		confirm: tr('channels.write_and_reboot'),
		cancel: tr('questions.cancel')
	});
	if (picked === null || get(channelWriteRunning)) return;
	const written = dirty.map((d, i) => d && picked.includes(i));
	// Nothing to write: no reboot for nothing, and nothing to call verified.
	if (!written.some(Boolean)) return;
	channelVerification.set(null);
	const outcome = await runAction(
		(on) => {
			channelWriteRunning.set(on);
			channelsBeingWritten.set(on ? written : []);
			// A failed or cut write sends no "done": its progress ends here.
			if (!on) writeProgress.set(null);
		},
		async () => {
			await writeChannels(sent, written);
			commitChannelEdits(sent, written);
		}
	);
	if (outcome.ok) await check(channelVerification, () => verifyChannels(sent, written));
}

/** Reviews the watchdog change, writes it and checks what the module took. */
export async function reviewAndWriteWatchdog(): Promise<void> {
	const edited = get(editedWatchdog);
	if (get(watchdogWriteRunning) || get(anyFieldInvalid) || edited === null) return;
	const sent = copyWatchdog(edited);
	const tr = get(t);
	const plan = await planOrShow({ watchdog: get(deviceWatchdog) }, { watchdog: sent });
	if (plan === null) return;
	const rows = phraseChanges(plan, tr, get(locale)).rows;
	const confirmed = await review({
		title: tr('review.title'),
		message: tr('review.watchdog_message'),
		channels: [],
		rows,
		choose: false,
		fromHeading: tr('review.module'),
		toHeading: tr('review.new'),
		empty: tr('review.nothing'),
		warningsNote: tr('review_marks.note'),
		noneChecked: tr('review.none_checked'),
		confirm: tr('watchdog.write'),
		cancel: tr('questions.cancel')
	});
	if (confirmed === null || get(watchdogWriteRunning) || rows.length === 0) return;
	watchdogVerification.set(null);
	const outcome = await runAction(
		(on) => watchdogWriteRunning.set(on),
		async () => {
			await writeWatchdog(sent);
			commitWatchdogEdits(sent);
		}
	);
	if (outcome.ok) await check(watchdogVerification, () => verifyWatchdog(sent));
}

/**
 * Reviews the module name `name` against the module's, writes it and checks it, like every
 * other write. `setBusy` is the caller's writing flag; `written` runs once the write went
 * out, before the check.
 */
export async function writeNameAndVerify(
	name: string,
	setBusy: (busy: boolean) => void,
	written: () => void = () => {}
): Promise<void> {
	const tr = get(t);
	const plan = await planOrShow({ module_name: get(module)?.name ?? null }, { module_name: name });
	if (plan === null) return;
	const rows = phraseChanges(plan, tr, get(locale)).rows;
	const confirmed = await review({
		title: tr('review.title'),
		message: tr('review_marks.name_message'),
		channels: [],
		rows,
		choose: false,
		fromHeading: tr('review.module'),
		toHeading: tr('review.new'),
		empty: tr('review.nothing'),
		noneChecked: tr('review.none_checked'),
		confirm: tr('dashboard.write_name'),
		cancel: tr('questions.cancel')
	});
	if (confirmed === null || rows.length === 0) return;
	nameVerification.set(null);
	const outcome = await runAction(setBusy, async () => {
		await writeName(name);
		commitNameEdit(name);
		written();
	});
	if (outcome.ok) await check(nameVerification, () => verifyName(name));
}
