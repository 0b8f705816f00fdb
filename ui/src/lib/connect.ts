// Opening a connection from the interface: the connect action of the module page, also used
// for a one-click reconnect to a port known before.

import { connect } from './bridge';
import { translateError } from './messages';
import { clearConnectionNotices, connection, lastError, watchForAnswer } from './state';

/**
 * Connects to `port`: the connection shows as being made, then as open or failed with the
 * translated reason. From the start the module has its time to answer. Resolves to whether
 * the port was opened; never rejects.
 */
export async function connectPort(port: string): Promise<boolean> {
	connection.set({ status: 'connecting', port });
	lastError.set(null);
	clearConnectionNotices();
	// Reports may come before the command answers: the watch starts first.
	watchForAnswer(port);
	try {
		await connect(port);
		// The connection may already have ended (the disconnect event came first): that wins.
		connection.update((c) =>
			c.status === 'connecting' && c.port === port ? { status: 'connected', port } : c
		);
		return true;
	} catch (error) {
		connection.set({ status: 'error', port, message: translateError(error) });
		return false;
	}
}
