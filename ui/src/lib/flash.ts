// The firmware flash, as the firmware page starts it: the file is chosen and checked, the user
// confirms what will be flashed, the core stores a backup of the module's settings and flashes,
// and afterwards the backup can be restored: reviewed and written back in one go. The flow runs
// on when the page is left; its state is shared, so that coming back shows it.

import { get } from 'svelte/store';
import { BoundFailure, runAction } from './action';
import {
	cancelFlash,
	chooseFirmware,
	dropChosenFirmware,
	flashChosenFirmware,
	isWireError,
	loadConfig,
	unfinishedFlash,
	type FlashSummary
} from './bridge';
import { ask } from './components/Dialog/dialogs';
import { moduleConfig } from './configs';
import { serialText } from './display';
import { diagnoseFailure } from './diagnosis';
import { dismissLoadNote, noteLoad } from './loaded';
import { flashFailureText, t } from './messages';
import {
	answeredPort,
	applyConfigToEditor,
	connection,
	deviceChannels,
	deviceWatchdog,
	editorState,
	expectDisconnect,
	flashBackup,
	flashDone,
	flashPort,
	flashProgress,
	flashRunning,
	module,
	unwrittenEdits,
	waitForAdapter
} from './state';
import { flashFlow } from './state/flash.svelte';
import { writeInOneGo } from './writes';

/** The module's model as the confirmation shows it, "…" while unknown. */
function modelText(): string {
	const mod = get(module);
	return mod?.model === undefined ? '…' : mod.model + (mod.suffix ?? '');
}

/** The confirmation before anything is sent: the checked file, the module, the backup. */
function confirmFlash(summary: FlashSummary): Promise<boolean> {
	const tr = get(t);
	const mod = get(module);
	return ask({
		title: tr('backup.confirm_title'),
		message: tr('backup.confirm_message'),
		details: [
			{
				label: tr('backup.file'),
				value: tr('backup.file_value', {
					name: summary.file.name,
					size: String(summary.file.size),
					records: String(summary.file.records)
				})
			},
			{
				label: tr('backup.module'),
				value: tr('backup.module_value', {
					model: modelText(),
					serial: serialText(mod?.serial),
					firmware: mod?.firmware ?? '…'
				})
			},
			{
				label: tr('backup.backup'),
				value:
					summary.backup === null
						? tr('backup.no_backup')
						: tr('backup.backup_value', { name: summary.backup })
			}
		],
		confirm: tr('backup.confirm'),
		cancel: tr('questions.cancel'),
		// The update may reset the module's settings: without a backup they would be gone.
		losesWork: summary.backup === null
	});
}

function setFlashing(on: boolean): void {
	flashRunning.set(on);
	// The progress belongs to this flash: it ends with it.
	if (!on) flashProgress.set(null);
}

/** Asks for a firmware file, confirms it with the user and flashes it. */
export async function flash(): Promise<void> {
	if (get(flashRunning) || flashFlow.choosing) return;
	const tr = get(t);
	// The module reboots while flashing: unwritten edits go with it.
	if (
		get(unwrittenEdits) &&
		!(await ask({
			title: tr('firmware.title'),
			message: tr('firmware.unsaved_warning'),
			confirm: tr('questions.continue'),
			cancel: tr('questions.cancel'),
			losesWork: true
		}))
	) {
		return;
	}
	if (get(flashRunning) || flashFlow.choosing) return;
	flashDone.set(false);
	flashFlow.diagnosis = null;
	flashFlow.restored = null;
	// Choosing another file drops the one kept from an unfinished flash.
	flashFlow.unfinished = null;
	// The module's own values as last reported, never the editors' changes.
	const backup = moduleConfig(get(module), get(deviceChannels), get(deviceWatchdog));
	const model = get(module)?.model === undefined ? '' : modelText();
	// Choosing and checking leave the module alone: a failure here is told like any other.
	const chosen = await runAction(
		(on) => (flashFlow.choosing = on),
		() => chooseFirmware(model, backup)
	);
	// Without a file chosen the result is false or empty: back to idle, no message.
	if (!chosen.ok || !chosen.value) return;
	flashFlow.choosing = true;
	const confirmed = await confirmFlash(chosen.value).finally(() => (flashFlow.choosing = false));
	if (!confirmed) {
		// The core forgets the file; the module has not been touched.
		dropChosenFirmware().catch(() => {});
		return;
	}
	if (get(flashRunning)) return;
	const c = get(connection);
	await flashKept(c.status === 'connected' ? c.port : null);
}

/**
 * Flashes the file the core kept, to `port`: the module's port of a confirmed flash, or the one
 * an unfinished flash left the module waiting on (also while no connection is held).
 */
async function flashKept(port: string | null): Promise<void> {
	flashPort.set(port);
	flashBackup.set(null);
	// Looked at before the flash takes the port, which ends what the link heard.
	flashFlow.answeredBefore = port !== null && get(answeredPort) === port;
	// The flash takes the port from the link: that end of the connection is no loss.
	const c = get(connection);
	const held = port !== null && c.status === 'connected' && c.port === port;
	const release = held ? expectDisconnect(port) : () => {};
	try {
		// A cancelled flash fails as well, with the core's cancellation error.
		await runAction(setFlashing, async () => {
			try {
				const outcome = await flashChosenFirmware();
				flashDone.set(outcome.flashed);
				if (outcome.flashed) {
					flashBackup.set(outcome.backup);
					flashFlow.unfinished = null;
				}
				// The module restarts: it is connected again as soon as it is back.
				if (outcome.flashed && port !== null) waitForAdapter(port, 'flash');
			} catch (error) {
				// The attempt may have cost the module its settings: the backup made for it stays
				// offered, once the module runs its firmware again.
				const backup = isWireError(error) ? error.values?.backup : undefined;
				if (backup !== undefined) flashBackup.set(backup);
				void diagnoseFailure(error).then((found) => (flashFlow.diagnosis = found));
				// Whether the module was left in its bootloader, with the file to flash again.
				await followUnfinished();
				// Told with the progress of this flash, which ends with it.
				// Of this module's flash: it goes once the module is disconnected.
				const progress = get(flashProgress);
				throw new BoundFailure(() => flashFailureText(error, progress), 'disconnect');
			}
		});
	} finally {
		release();
	}
}

/** Asks the core whether a flash was left unfinished, with its file kept to flash again. */
export async function followUnfinished(): Promise<void> {
	flashFlow.unfinished = await unfinishedFlash().catch(() => null);
}

/** Flashes the file of the unfinished flash again, to the port its module waits on. */
export async function flashAgain(): Promise<void> {
	const kept = flashFlow.unfinished;
	if (kept === null || get(flashRunning) || flashFlow.choosing) return;
	flashDone.set(false);
	flashFlow.diagnosis = null;
	flashFlow.restored = null;
	await flashKept(kept.port);
}

/** Cancels the running flash; it ends with the core's cancellation error. */
export function cancelRunningFlash(): void {
	cancelFlash().catch(() => {});
}

/**
 * Restores the backup from before the flash: loads it into the editors (where it stays when the
 * review is cancelled, to be written page by page), then writes what differs in one go.
 */
export async function restoreBackup(): Promise<void> {
	const name = get(flashBackup);
	if (name === null || flashFlow.restoring) return;
	flashFlow.restoring = true;
	try {
		const loaded = await runAction(
			() => {},
			async () => {
				const config = await loadConfig(name);
				const before = editorState();
				applyConfigToEditor(config, true);
				// The notice of what the load changed stays with the edits when nothing is written.
				await noteLoad(name, before, editorState());
				return config;
			}
		);
		if (!loaded.ok) return;
		const config = loaded.value;
		const outcome = await writeInOneGo(
			{ name: config.module_name, channels: config.channels, watchdog: config.watchdog },
			name
		);
		if (outcome === null) return;
		if (outcome.kind === 'cancelled') {
			flashFlow.restored = { name, kind: 'loaded' };
			return;
		}
		// Written, found on the module already, or left to "Finish the write": no second offer.
		flashBackup.set(null);
		// What the load changed is written now or never was to be: its note says nothing more.
		if (outcome.kind !== 'unfinished') dismissLoadNote();
		flashFlow.restored =
			outcome.kind === 'written'
				? { name, kind: 'written', parts: outcome.parts }
				: { name, kind: outcome.kind };
	} finally {
		flashFlow.restoring = false;
	}
}
