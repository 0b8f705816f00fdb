// Opening a connection from the interface: the connect action of the module page, also used
// for a one-click reconnect to a port known before, and the quiet attempts made while the
// interface waits for an adapter to come back.

import { get } from 'svelte/store';
import { showFailure } from './action';
import { connect, connectedPort, disconnect, isWireError, query } from './bridge';
import { clock } from './clock';
import { diagnoseFailure } from './diagnosis';
import { noteConnected } from './ports';
import {
	clearConnectionNotices,
	connection,
	connectionLost,
	expectDisconnect,
	lastError,
	portDiagnosis,
	reconnected,
	resetModuleState,
	watchForAnswer
} from './state';

/** How long a failed connect waits for the diagnosis of its port before it shows. */
export const DIAGNOSIS_WAIT_MS = 1000;

/** What `promise` resolves to within `ms`, else undefined. */
function within<T>(promise: Promise<T>, ms: number): Promise<T | undefined> {
	return new Promise((resolve) => {
		const timer = clock.setTimeout(() => resolve(undefined), ms);
		void promise.then((value) => {
			clock.clear(timer);
			resolve(value);
		});
	});
}

/** An attempt of the wait for an adapter that is still running, to be let finish first. */
let quietAttempt: Promise<unknown> | null = null;

/**
 * Connects to `port`: the connection shows as being made, then as open or failed with the
 * translated reason; a port that would not open is diagnosed first. From the start the module has
 * its time to answer. Resolves to whether the port was opened; never rejects.
 */
export async function connectPort(port: string): Promise<boolean> {
	// An attempt of the wait may be opening this very port: it is let finish first.
	if (quietAttempt !== null) await quietAttempt;
	// A connection is held: there is nothing to connect, the page offers Disconnect.
	const before = get(connection);
	if (before.status === 'connected' || before.status === 'connecting') {
		return before.status === 'connected' && before.port === port;
	}
	connection.set({ status: 'connecting', port });
	lastError.set(null);
	// The user's own connect ends any wait for an adapter.
	clearConnectionNotices();
	// Reports may come before the command answers: the watch starts first.
	watchForAnswer(port);
	try {
		await connect(port);
		// The connection may already have ended (the disconnect event came first): that wins.
		connection.update((c) =>
			c.status === 'connecting' && c.port === port ? { status: 'connected', port } : c
		);
		noteConnected(port);
		return true;
	} catch (error) {
		// The core holds a connection the page did not know of: the page shows that one.
		if (isWireError(error) && error.code === 'already_connected') {
			const held = await followCore();
			if (held !== null) return held === port;
		}
		// The failure shows together with what stands in the way, so that it is told once:
		// the picker shows the diagnosis where it found the cause, else the error. A diagnosis
		// that takes long comes after the error.
		const diagnosing = diagnoseFailure(error);
		const diagnosis = await within(diagnosing, DIAGNOSIS_WAIT_MS);
		const now = get(connection);
		// Unless something else happened to the connection meanwhile.
		if (now.status !== 'connecting' || now.port !== port) return false;
		const failed = { status: 'error', port, failure: error } as const;
		portDiagnosis.set(diagnosis ?? null);
		connection.set(failed);
		if (diagnosis === undefined) {
			void diagnosing.then((late) => {
				// Only while this failure is still what the page shows.
				if (late !== null && get(connection) === failed) portDiagnosis.set(late);
			});
		}
		return false;
	}
}

/** What a quiet attempt came to. */
export type AttemptOutcome = 'connected' | 'failed' | 'taken';

/**
 * Tries to connect to `port` without showing the attempt: the interface shows the connection
 * only once it is open, and says that it was made again on its own. `still()` tells, once
 * the port is open, whether the attempt is still wanted; when not, the port is closed again.
 * "taken": another connection is held, so there is nothing to wait for any more.
 */
export function connectQuietly(port: string, still: () => boolean): Promise<AttemptOutcome> {
	const attempt = (async (): Promise<AttemptOutcome> => {
		watchForAnswer(port);
		try {
			await connect(port);
		} catch (error) {
			return isWireError(error) && error.code === 'already_connected' ? 'taken' : 'failed';
		}
		if (!still() || get(connection).status !== 'disconnected') {
			// Nobody wants this connection any more: it goes again, as asked for.
			const release = expectDisconnect(port);
			await disconnect().catch(() => {});
			release();
			return 'taken';
		}
		connection.set({ status: 'connected', port });
		noteConnected(port);
		connectionLost.set(null);
		reconnected.set(port);
		return 'connected';
	})();
	quietAttempt = attempt;
	void attempt.finally(() => {
		if (quietAttempt === attempt) quietAttempt = null;
	});
	return attempt;
}

/** Takes over `port`, which the core holds open, as the page's connection; asks its values again. */
export function pickUpConnection(port: string): void {
	connectionLost.set(null);
	connection.set({ status: 'connected', port });
	watchForAnswer(port);
	// The module's values may have gone with the page's state: it reports them again.
	query().catch(showFailure);
}

/**
 * Makes the page's connection what the core holds: the port the core has open shows as
 * connected, and without one the page holds none either. Resolves to the core's port, or
 * null when it holds none or could not be asked (then nothing changes).
 */
export async function followCore(): Promise<string | null> {
	let port: string | null;
	try {
		port = await connectedPort();
	} catch {
		return null;
	}
	const shown = get(connection);
	if (port === null) {
		if (shown.status === 'connected' || shown.status === 'connecting') resetModuleState();
	} else if (shown.status !== 'connected' || shown.port !== port) {
		pickUpConnection(port);
	}
	return port;
}
