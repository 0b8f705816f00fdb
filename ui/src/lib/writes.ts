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
	anyChannelDirty,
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
	editedName,
	editedWatchdog,
	module,
	watchdogWriteRunning,
	writeProgress
} from './state';
import type { Change, Channel, ConfigSide } from './types';
import {
	accountOfChannelWrite,
	followChannelWrite,
	leftUndone,
	writeAccount,
	type WriteAccount
} from './writeAccount';
import {
	channelVerification,
	coreDeps,
	nameVerification,
	verifyChannels,
	verifyName,
	verifyWatchdog,
	watchdogVerification,
	type Verification
} from './verify';

/**
 * How long after the reset's wait the module may still take to announce itself before it
 * counts as not restarted.
 */
export const RESTART_GRACE_MS = 1500;

const connected = () => get(connection).status === 'connected';

/** Forgets the account of an unfinished write of this kind: a new write of it starts. */
function forgetAccount(what: WriteAccount['what']): void {
	if (get(writeAccount)?.what === what) writeAccount.set(null);
}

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
	forgetAccount('channels');
	const follow = followChannelWrite();
	const outcome = await runAction(
		(on) => {
			channelWriteRunning.set(on);
			channelsBeingWritten.set(on ? written : []);
			// A failed or cut write sends no "done": its progress ends here.
			if (!on) writeProgress.set(null);
		},
		async () => {
			await writeChannels(sent, written);
			// Lost meanwhile: what the module took comes with its reports after the reconnect.
			if (connected()) commitChannelEdits(sent, written);
		}
	);
	const restarted = outcome.ok && connected() && (await follow.announced(RESTART_GRACE_MS));
	follow.stop();
	if (outcome.ok && connected()) {
		await check(channelVerification, () => verifyChannels(sent, written, coreDeps, restarted));
		return;
	}
	const account: WriteAccount = {
		what: 'channels',
		...accountOfChannelWrite(sent, written, follow.events, outcome.ok ? 'ok' : 'failed')
	};
	if (leftUndone(account)) writeAccount.set(account);
}

/**
 * Sends the module only the reset, for a module that holds what was written but did not
 * restart. Says so again if it still does not.
 */
export async function restartModule(): Promise<void> {
	const edited = get(editedChannels);
	if (get(channelWriteRunning) || edited.some((c) => c === null)) return;
	const channels = (edited as Channel[]).map(copyChannel);
	const none = channels.map(() => false);
	channelVerification.set(null);
	forgetAccount('channels');
	const follow = followChannelWrite();
	const outcome = await runAction(
		(on) => {
			channelWriteRunning.set(on);
			if (!on) writeProgress.set(null);
		},
		() => writeChannels(channels, none)
	);
	const restarted = outcome.ok && connected() && (await follow.announced(RESTART_GRACE_MS));
	follow.stop();
	if (restarted) return;
	const { restart } = accountOfChannelWrite(
		channels,
		none,
		follow.events,
		outcome.ok ? 'ok' : 'failed'
	);
	writeAccount.set({
		what: 'channels',
		channels: [],
		restart: outcome.ok && connected() ? 'ignored' : restart
	});
}

/**
 * "Finish the write" of an unfinished one: the review of what is still pending, or only the
 * reset when every channel arrived.
 */
export async function finishWrite(): Promise<void> {
	const account = get(writeAccount);
	if (account === null || !connected()) return;
	if (account.what === 'watchdog') await reviewAndWriteWatchdog();
	else if (account.what === 'name') await writeNameAndVerify(get(editedName), () => {});
	else if (get(anyChannelDirty)) await reviewAndWriteChannels();
	else await restartModule();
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
	forgetAccount('watchdog');
	const outcome = await runAction(
		(on) => watchdogWriteRunning.set(on),
		async () => {
			await writeWatchdog(sent);
			// Lost meanwhile: the line went out, but whether the module took it is not known.
			if (connected()) commitWatchdogEdits(sent);
		}
	);
	if (outcome.ok && connected()) await check(watchdogVerification, () => verifyWatchdog(sent));
	else writeAccount.set({ what: 'watchdog', fate: outcome.ok ? 'unconfirmed' : 'not_written' });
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
	forgetAccount('name');
	const outcome = await runAction(setBusy, async () => {
		await writeName(name);
		// Lost meanwhile: the line went out, but whether the module took it is not known.
		if (!connected()) return;
		commitNameEdit(name);
		written();
	});
	if (outcome.ok && connected()) await check(nameVerification, () => verifyName(name));
	else writeAccount.set({ what: 'name', fate: outcome.ok ? 'unconfirmed' : 'not_written' });
}
