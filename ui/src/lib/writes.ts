// The writes to the module, as the pages start them: a review of what will change, the write
// of what was confirmed, taking exactly what was sent as the module's values, and a check of
// what the module reports afterwards.

import { get } from 'svelte/store';
import { runAction, showFailure } from './action';
import {
	planWrite,
	restoreFinish,
	restoreStart,
	writeChannels,
	writeName,
	writeWatchdog
} from './bridge';
import { phraseChanges } from './changes';
import { review } from './components/Dialog/dialogs';
import { locale, t, type Translate } from './messages';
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
	unwrittenEdits,
	watchdogWriteRunning,
	writeProgress
} from './state';
import type { Change, Channel, ConfigSide, Watchdog } from './types';
import {
	accountOfChannelWrite,
	accountOfConfigWrite,
	followChannelWrite,
	leftUndone,
	writeAccount,
	type StepEnd,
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

/** What every review before a write says besides its changes: headings, notes, Cancel. */
function reviewFrame(tr: Translate) {
	return {
		fromHeading: tr('review.module'),
		toHeading: tr('review.new'),
		empty: tr('review.nothing'),
		warningsNote: tr('review_marks.note'),
		noneChecked: tr('review.none_checked'),
		cancel: tr('questions.cancel')
	};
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
		...reviewFrame(tr),
		confirm: tr('channels.write_and_reboot')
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
	else if (account.what === 'config') {
		if (get(unwrittenEdits)) await writeEditsInOneGo();
		else if (account.restart !== null) await restartModule();
		else writeAccount.set(null);
	} else if (get(anyChannelDirty)) await reviewAndWriteChannels();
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
		...reviewFrame(tr),
		confirm: tr('watchdog.write')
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
		...reviewFrame(tr),
		confirm: tr('dashboard.write_name')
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

/** A whole configuration for one write: the module name, the eight channels, the watchdog. */
export interface WholeConfig {
	name: string;
	channels: Channel[];
	watchdog: Watchdog;
}

/** The parts a write in one go sent, each with the check after it. */
export interface WrittenParts {
	name: boolean;
	watchdog: boolean;
	channels: boolean;
}

/**
 * How a write in one go ended: nothing differed, the review was cancelled, every part was sent
 * (the checks follow in their stores), or it stopped part-way and left its account. Null when
 * it did not start: another write runs, a field refuses its text, a value is not read yet, or
 * the change list failed (shown in the notice).
 */
export type OneGo =
	| { kind: 'same' }
	| { kind: 'cancelled' }
	| { kind: 'written'; parts: WrittenParts }
	| { kind: 'unfinished' }
	| null;

/**
 * Writes `wanted` wherever it differs from the module, after one review of everything: the
 * name, then the watchdog (neither restarts the module), then the changed channels, which end
 * with the one reset; then each part written is checked. `backup` names the stored
 * configuration being restored, for the review's words; null for the editors' own edits.
 */
export async function writeInOneGo(wanted: WholeConfig, backup: string | null): Promise<OneGo> {
	const running = () => get(channelWriteRunning) || get(watchdogWriteRunning);
	const device = { channels: get(deviceChannels), watchdog: get(deviceWatchdog) };
	const name = get(module)?.name;
	if (running() || get(anyFieldInvalid) || name === undefined || device.watchdog === null) {
		return null;
	}
	if (device.channels.some((c) => c === null)) return null;
	const sent = {
		name: wanted.name,
		channels: wanted.channels.map(copyChannel),
		watchdog: copyWatchdog(wanted.watchdog)
	};
	const plan = await planOrShow(
		{ module_name: name, channels: device.channels, watchdog: device.watchdog },
		{ module_name: sent.name, channels: sent.channels, watchdog: sent.watchdog }
	);
	if (plan === null) return null;
	// Nothing differs: no review, no write, no restart for nothing.
	if (plan.length === 0) return { kind: 'same' };
	const tr = get(t);
	const phrased = phraseChanges(plan, tr, get(locale));
	const written = device.channels.map((_, i) => phrased.channels.some((c) => c.index === i));
	const parts: WrittenParts = {
		name: plan.some((c) => c.field === 'name'),
		watchdog: plan.some((c) => c.field === 'timeout' || c.field === 'outputs'),
		channels: written.some(Boolean)
	};
	const confirm =
		backup === null
			? parts.channels
				? tr('channels.write_and_reboot')
				: tr('review.write')
			: parts.channels
				? tr('backup.restore_and_reboot')
				: tr('backup.restore_confirm');
	const confirmed = await review({
		title: backup === null ? tr('review.title') : tr('backup.restore_title', { name: backup }),
		message: parts.channels ? tr('review.all_message') : tr('review.all_message_no_reboot'),
		channels: phrased.channels,
		rows: phrased.rows,
		pictures: phrased.channels.map(({ index }) => ({
			index,
			before: device.channels[index] ?? null,
			after: sent.channels[index]!
		})),
		choose: false,
		...reviewFrame(tr),
		confirm
	});
	if (confirmed === null) return { kind: 'cancelled' };
	if (running()) return null;

	clearVerifications(parts);
	// This write covers whatever an earlier one left undone.
	writeAccount.set(null);
	// The journal keeps a restore as one; without a journal the write goes on all the same.
	if (backup !== null) await restoreStart(backup).catch(() => {});
	const ended: { name: StepEnd; watchdog: StepEnd; channels: StepEnd } = {
		name: 'not_sent',
		watchdog: 'not_sent',
		channels: 'not_sent'
	};
	// Each step runs to its end before the next; `ended` is set once a command returned.
	const step = async (which: keyof typeof ended, send: () => Promise<unknown>) => {
		ended[which] = 'failed';
		await send();
		ended[which] = 'ok';
	};
	const follow = followChannelWrite();
	const outcome = await runAction(
		(on) => {
			watchdogWriteRunning.set(on);
			channelWriteRunning.set(on);
			channelsBeingWritten.set(on ? written : []);
			if (!on) writeProgress.set(null);
		},
		async () => {
			// Lost meanwhile: what the module took comes with its reports after the reconnect,
			// and the steps after it are not tried.
			if (parts.name) {
				await step('name', () => writeName(sent.name));
				if (!connected()) return;
				commitNameEdit(sent.name);
			}
			if (parts.watchdog) {
				await step('watchdog', () => writeWatchdog(sent.watchdog));
				if (!connected()) return;
				commitWatchdogEdits(sent.watchdog);
			}
			if (parts.channels) {
				await step('channels', () => writeChannels(sent.channels, written));
				if (connected()) commitChannelEdits(sent.channels, written);
			}
		}
	);
	const whole = outcome.ok && connected();
	const restarted = parts.channels && whole && (await follow.announced(RESTART_GRACE_MS));
	follow.stop();
	// Recorded after the checks: a check belongs to the newest write before it, which holds what
	// the write was to leave on the module.
	const restored = () => (backup === null ? null : restoreFinish().catch(() => {}));
	if (whole) {
		await Promise.all([
			parts.name ? check(nameVerification, () => verifyName(sent.name)) : null,
			parts.watchdog ? check(watchdogVerification, () => verifyWatchdog(sent.watchdog)) : null,
			parts.channels
				? check(channelVerification, () =>
						verifyChannels(sent.channels, written, coreDeps, restarted)
					)
				: null
		]);
		await restored();
		return { kind: 'written', parts };
	}
	const account = accountOfConfigWrite(
		{
			name: parts.name ? { sent: sent.name, ended: ended.name } : null,
			watchdog: parts.watchdog ? { sent: sent.watchdog, ended: ended.watchdog } : null,
			channels: parts.channels ? { sent: sent.channels, written, ended: ended.channels } : null
		},
		follow.events
	);
	if (leftUndone(account)) writeAccount.set(account);
	await restored();
	return { kind: 'unfinished' };
}

/** The checks of the parts about to be written go: their new ones follow the write. */
function clearVerifications(parts: WrittenParts): void {
	if (parts.name) nameVerification.set(null);
	if (parts.watchdog) watchdogVerification.set(null);
	if (parts.channels) channelVerification.set(null);
}

/**
 * The editors' edits of every page in one write (what is left of a write in one go, or its
 * "Write again"); nothing while a value is not read yet.
 */
export async function writeEditsInOneGo(): Promise<OneGo> {
	const channels = get(editedChannels);
	const watchdog = get(editedWatchdog);
	if (watchdog === null || channels.some((c) => c === null)) return null;
	return writeInOneGo({ name: get(editedName), channels: channels as Channel[], watchdog }, null);
}
