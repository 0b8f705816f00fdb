import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from './bridge';
import { connectPort, followCore } from './connect';
import { identityOf } from './ports';
import { WAIT_POLL_MS, connectAgain, followPorts } from './reconnect';
import {
	WAIT_FOR_ADAPTER_MS,
	adapterWait,
	clearConnectionNotices,
	connection,
	connectionLost,
	expectDisconnect,
	lastError,
	lastErrorText,
	reconnected,
	resetModuleState,
	stopWaiting,
	subscribeToCore,
	waitForAdapter
} from './state';
import { FakeShell } from './testing/fake-shell';
import type { PortInfo } from './types';

const BY_ID = '/dev/serial/by-id/';

function adapter(name: string, serial: string): PortInfo {
	return {
		name,
		description: 'FT232R USB UART',
		by_id: `${BY_ID}usb-FTDI_FT232R_USB_UART_${serial}-if00-port0`,
		serial_number: serial,
		vendor_id: '0403',
		product_id: '6001'
	};
}

const SIM: PortInfo = { name: '/tmp/orlan/ttySIM', description: 'Virtual port' };

/**
 * A core with ports that can be plugged in and pulled out: `list_ports` lists them, `connect`
 * opens only a port that is there and fails for one that is not, as the core does.
 */
class Bench {
	shell = new FakeShell();
	ports: PortInfo[] = [];
	/** Ports that open although the system does not list them (pseudo-terminals). */
	unlisted = new Set<string>();
	held: string | null = null;

	constructor() {
		this.shell.reply = (cmd, args) => this.answer(cmd, args as { port?: string });
	}

	answer(cmd: string, args: { port?: string }): Promise<unknown> {
		switch (cmd) {
			case 'list_ports':
				return Promise.resolve([...this.ports, SIM]);
			case 'connect': {
				const port = args.port ?? '';
				if (this.held !== null) {
					return Promise.reject({
						code: 'already_connected',
						message: `already connected to ${this.held}`,
						values: { port: this.held }
					});
				}
				if (!this.ports.some((p) => p.name === port) && !this.unlisted.has(port)) {
					return Promise.reject({
						code: 'could_not_open',
						message: `could not open ${port}: No such file or directory (os error 2)`,
						values: { port, detail: 'No such file or directory (os error 2)' }
					});
				}
				this.held = port;
				return Promise.resolve(null);
			}
			case 'disconnect':
				this.held = null;
				return Promise.resolve(null);
			case 'connected_port':
				return Promise.resolve(this.held);
			default:
				return Promise.resolve(null);
		}
	}

	/** The ports as the core reports them after plugging. */
	plug(...ports: PortInfo[]) {
		this.ports = ports;
		this.shell.emit('serial://ports', [...ports, SIM]);
	}

	/** The connection's reader ends by itself (the adapter went away). */
	lose() {
		const port = this.held!;
		this.held = null;
		this.shell.emit('serial://disconnected', port);
	}

	connects(): string[] {
		return this.shell.calls
			.filter((c) => c.cmd === 'connect')
			.map((c) => (c.args as { port: string }).port);
	}
}

let bench: Bench;
let stops: (() => void)[];

beforeEach(() => {
	vi.useFakeTimers();
	bench = new Bench();
	setBridge(bench.shell);
	stops = [subscribeToCore(), followPorts()];
});

afterEach(() => {
	for (const stop of stops) stop();
	clearConnectionNotices();
	resetModuleState();
	lastError.set(null);
	setBridge(undefined);
	vi.useRealTimers();
});

/** Connects as the user does and then loses the connection. */
async function connectThenLose(port: string) {
	expect(await connectPort(port)).toBe(true);
	bench.shell.calls = [];
	bench.lose();
}

/** Connects to the simulator's port, which then goes away. */
async function loseSim() {
	bench.unlisted.add(SIM.name);
	await connectThenLose(SIM.name);
	bench.unlisted.delete(SIM.name);
}

describe('a lost connection is made again when its adapter comes back', () => {
	it('a USB adapter is found by its identity under its new number; another adapter is not it', async () => {
		const mine = adapter('/dev/ttyUSB0', 'A10K4XYZ');
		bench.plug(mine);
		await connectThenLose('/dev/ttyUSB0');
		bench.plug();
		expect(get(connectionLost)).toBe('/dev/ttyUSB0');
		expect(get(adapterWait)).toEqual({
			port: '/dev/ttyUSB0',
			identity: identityOf(mine),
			cause: 'lost'
		});

		// Another adapter of the same kind takes the old number: it is not the one.
		bench.plug(adapter('/dev/ttyUSB0', 'B7'));
		await vi.advanceTimersByTimeAsync(0);
		expect(bench.connects()).toEqual([]);

		bench.plug(adapter('/dev/ttyUSB0', 'B7'), adapter('/dev/ttyUSB1', 'A10K4XYZ'));
		await vi.advanceTimersByTimeAsync(0);
		expect(bench.connects()).toEqual(['/dev/ttyUSB1']);
		expect(get(connection)).toEqual({ status: 'connected', port: '/dev/ttyUSB1' });
		expect(get(reconnected)).toBe('/dev/ttyUSB1');
		expect(get(connectionLost)).toBeNull();
		expect(get(adapterWait)).toBeNull();

		// Nothing more is tried once it is back.
		await vi.advanceTimersByTimeAsync(10 * WAIT_POLL_MS);
		expect(bench.connects()).toEqual(['/dev/ttyUSB1']);
	});

	it('a port the system does not report is tried by its path every 2 s, without a word until it opens', async () => {
		await loseSim();

		await vi.advanceTimersByTimeAsync(WAIT_POLL_MS - 1);
		expect(bench.connects()).toEqual([]);
		await vi.advanceTimersByTimeAsync(1 + 2 * WAIT_POLL_MS);
		expect(bench.connects()).toEqual([SIM.name, SIM.name, SIM.name]);
		// The failed attempts are not shown: the lost notice and the picker stay as they are.
		expect(get(connection)).toEqual({ status: 'disconnected' });
		expect(lastErrorText()).toBeNull();
		expect(get(connectionLost)).toBe(SIM.name);

		bench.unlisted.add(SIM.name);
		await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
		expect(get(connection)).toEqual({ status: 'connected', port: SIM.name });
		expect(get(reconnected)).toBe(SIM.name);
		expect(bench.connects()).toHaveLength(4);
	});

	it('a USB adapter the core did not report is found by the list asked for every 2 s', async () => {
		bench.plug(adapter('/dev/ttyUSB0', 'A10K4XYZ'));
		await connectThenLose('/dev/ttyUSB0');
		// Plugged in again, but no report came (the core could not watch the system).
		bench.ports = [adapter('/dev/ttyUSB3', 'A10K4XYZ')];
		await vi.advanceTimersByTimeAsync(WAIT_POLL_MS);
		expect(bench.connects()).toEqual(['/dev/ttyUSB3']);
		expect(get(connection)).toEqual({ status: 'connected', port: '/dev/ttyUSB3' });
	});
});

describe('the wait ends', () => {
	it('a disconnect the user asked for is no loss: nothing is waited for', async () => {
		bench.plug(adapter('/dev/ttyUSB0', 'A10K4XYZ'));
		expect(await connectPort('/dev/ttyUSB0')).toBe(true);
		const release = expectDisconnect('/dev/ttyUSB0');
		bench.lose();
		release();
		expect(get(adapterWait)).toBeNull();
		bench.plug();
		bench.plug(adapter('/dev/ttyUSB0', 'A10K4XYZ'));
		await vi.advanceTimersByTimeAsync(10 * WAIT_POLL_MS);
		expect(bench.connects()).toEqual(['/dev/ttyUSB0']);
		expect(get(connection)).toEqual({ status: 'disconnected' });
	});

	it.each<[string, () => Promise<unknown>]>([
		['after 10 minutes', () => vi.advanceTimersByTimeAsync(WAIT_FOR_ADAPTER_MS)],
		['when the user stops it', async () => stopWaiting()],
		['when the window closes', async () => stops.splice(1, 1)[0]!()],
		[
			'when the user connects to another port',
			async () => {
				bench.unlisted.add('/dev/ttyS0');
				await connectPort('/dev/ttyS0');
			}
		]
	])('%s', async (_, end) => {
		await loseSim();
		await end();
		expect(get(adapterWait)).toBeNull();
		const before = bench.connects().filter((p) => p === SIM.name).length;
		bench.unlisted.add(SIM.name);
		await vi.advanceTimersByTimeAsync(10 * WAIT_POLL_MS);
		expect(bench.connects().filter((p) => p === SIM.name)).toHaveLength(before);
		expect(get(reconnected)).toBeNull();
	});

	it('once the time is over, the lost notice stays with its plain advice', async () => {
		await loseSim();
		await vi.advanceTimersByTimeAsync(WAIT_FOR_ADAPTER_MS - 1);
		expect(get(adapterWait)).not.toBeNull();
		await vi.advanceTimersByTimeAsync(1);
		expect(get(adapterWait)).toBeNull();
		expect(get(connectionLost)).toBe(SIM.name);
	});
});

describe('after a flash', () => {
	it('the module is connected again once it is back, not at once', async () => {
		const mine = adapter('/dev/ttyUSB0', 'A10K4XYZ');
		bench.plug(mine);
		expect(await connectPort('/dev/ttyUSB0')).toBe(true);
		// The flasher takes the port from the link; that end was asked for.
		const release = expectDisconnect('/dev/ttyUSB0');
		bench.lose();
		release();
		bench.shell.calls = [];

		waitForAdapter('/dev/ttyUSB0', 'flash');
		expect(get(adapterWait)?.identity).toEqual(identityOf(mine));
		await vi.advanceTimersByTimeAsync(WAIT_POLL_MS - 1);
		expect(bench.connects()).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(bench.connects()).toEqual(['/dev/ttyUSB0']);
		expect(get(connection)).toEqual({ status: 'connected', port: '/dev/ttyUSB0' });
		expect(get(reconnected)).toBe('/dev/ttyUSB0');
	});
});

describe('Connect again', () => {
	it('connects to the adapter under its new number, also after the wait is over', async () => {
		bench.plug(adapter('/dev/ttyUSB0', 'A10K4XYZ'));
		await connectThenLose('/dev/ttyUSB0');
		stopWaiting();
		bench.ports = [adapter('/dev/ttyUSB1', 'A10K4XYZ')];
		expect(await connectAgain('/dev/ttyUSB0')).toBe(true);
		expect(bench.connects()).toEqual(['/dev/ttyUSB1']);
		expect(get(connection)).toEqual({ status: 'connected', port: '/dev/ttyUSB1' });
	});
});

describe('the page holds the connection the core holds', () => {
	/** The page has lost track: it shows no connection while the core holds `port`. */
	function outOfStep(port: string) {
		bench.unlisted.add(port);
		bench.held = port;
		resetModuleState();
	}

	it.each([
		['the same port', SIM.name, true],
		['another port', '/dev/ttyUSB0', false]
	])(
		'a connect while the core holds a connection shows that connection, with no error (%s)',
		async (_, asked, same) => {
			outOfStep(SIM.name);
			expect(await connectPort(asked)).toBe(same);
			expect(get(connection)).toEqual({ status: 'connected', port: SIM.name });
			expect(lastErrorText()).toBeNull();
			// The module is asked for its values again, which went with the page's state.
			expect(bench.shell.calls.map((c) => c.cmd)).toEqual(['connect', 'connected_port', 'query']);
		}
	);

	it('a connect while the page shows a connection is not sent', async () => {
		bench.unlisted.add(SIM.name);
		expect(await connectPort(SIM.name)).toBe(true);
		bench.shell.calls = [];
		expect(await connectPort(SIM.name)).toBe(true);
		expect(await connectPort('/dev/ttyUSB0')).toBe(false);
		expect(bench.connects()).toEqual([]);
		expect(get(connection)).toEqual({ status: 'connected', port: SIM.name });
	});

	it('a connection the core no longer holds goes from the page', async () => {
		bench.unlisted.add(SIM.name);
		await connectPort(SIM.name);
		bench.held = null;
		expect(await followCore()).toBeNull();
		expect(get(connection)).toEqual({ status: 'disconnected' });
	});
});
