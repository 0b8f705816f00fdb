import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { runAction } from '../action';
import { setBridge } from '../bridge';
import { connectPort, connectQuietly } from '../connect';
import { FakeShell } from '../testing/fake-shell';
import {
	NO_ANSWER_MS,
	answeredPort,
	clearConnectionNotices,
	connection,
	connectionLost,
	expectDisconnect,
	lastError,
	lastErrorText,
	noAnswer,
	reconnected,
	resetModuleState,
	subscribeToCore,
	watchForAnswer
} from './index';

const PORT = '/dev/ttyUSB0';

let shell: FakeShell;
let unsubscribe: () => void;

beforeEach(() => {
	vi.useFakeTimers();
	shell = new FakeShell();
	setBridge(shell);
	unsubscribe = subscribeToCore();
});

afterEach(() => {
	unsubscribe();
	clearConnectionNotices();
	resetModuleState();
	lastError.set(null);
	setBridge(undefined);
	vi.useRealTimers();
});

/** A connect command that answers only when the test says so. */
function pendingConnect(): () => void {
	let answer = () => {};
	shell.reply = (cmd) =>
		cmd === 'connect'
			? new Promise((resolve) => (answer = () => resolve(null)))
			: Promise.resolve(null);
	return () => answer();
}

describe('a module that does not answer', () => {
	it('is reported 3 s after connect and cleared by its first report; the connection stays', async () => {
		await connectPort(PORT);
		expect(get(connection)).toEqual({ status: 'connected', port: PORT });
		await vi.advanceTimersByTimeAsync(NO_ANSWER_MS - 1);
		expect(get(noAnswer)).toBeNull();
		await vi.advanceTimersByTimeAsync(1);
		expect(get(noAnswer)).toBe(PORT);
		expect(get(connection)).toEqual({ status: 'connected', port: PORT });

		// A line that does not parse is an answer as well.
		shell.emit('module://parse-error', 'malformed U response');
		expect(get(noAnswer)).toBeNull();
		await vi.advanceTimersByTimeAsync(10 * NO_ANSWER_MS);
		expect(get(noAnswer)).toBeNull();
	});

	it.each([
		['version', 'module://version', '2.14'],
		['inputs', 'module://inputs', 3],
		['alive', 'module://alive', null]
	])('a report (%s) that comes before connect answers is in time', async (_, event, payload) => {
		const answer = pendingConnect();
		const done = connectPort(PORT);
		shell.emit(event, payload);
		answer();
		await done;
		await vi.advanceTimersByTimeAsync(NO_ANSWER_MS);
		expect(get(noAnswer)).toBeNull();
	});

	it('progress of the core itself is no answer of the module', async () => {
		await connectPort(PORT);
		shell.emit('module://write-progress', { kind: 'rebooting' });
		shell.emit('flash://progress', { current: 1, total: 2 });
		await vi.advanceTimersByTimeAsync(NO_ANSWER_MS);
		expect(get(noAnswer)).toBe(PORT);
	});

	it('a connection that opens late without any report shows as silent at once', async () => {
		const answer = pendingConnect();
		const done = connectPort(PORT);
		await vi.advanceTimersByTimeAsync(2 * NO_ANSWER_MS);
		// Still being made: nothing to say yet.
		expect(get(noAnswer)).toBeNull();
		answer();
		await done;
		expect(get(noAnswer)).toBe(PORT);
	});

	it('a failed connect or a new attempt on another port says nothing about the old one', async () => {
		shell.reply = () => Promise.reject({ code: 'could_not_open', message: 'busy' });
		await connectPort(PORT);
		await vi.advanceTimersByTimeAsync(NO_ANSWER_MS);
		expect(get(noAnswer)).toBeNull();

		shell.reply = () => Promise.resolve(null);
		await connectPort(PORT);
		await vi.advanceTimersByTimeAsync(NO_ANSWER_MS - 1000);
		// Disconnected as the header's Disconnect leaves it (the core's event may come later).
		connection.set({ status: 'disconnected' });
		await connectPort('/dev/ttyUSB1');
		await vi.advanceTimersByTimeAsync(NO_ANSWER_MS - 1);
		expect(get(noAnswer)).toBeNull();
		await vi.advanceTimersByTimeAsync(1);
		expect(get(noAnswer)).toBe('/dev/ttyUSB1');
	});

	it('a picked-up connection gets its time too, and the disconnect ends the watch', async () => {
		connection.set({ status: 'connected', port: PORT });
		watchForAnswer(PORT);
		await vi.advanceTimersByTimeAsync(NO_ANSWER_MS);
		expect(get(noAnswer)).toBe(PORT);
		shell.emit('serial://disconnected', PORT);
		expect(get(noAnswer)).toBeNull();
	});
});

describe('a lost connection', () => {
	it('is reported when the connection ends without being asked to', async () => {
		await connectPort(PORT);
		shell.emit('serial://disconnected', PORT);
		expect(get(connectionLost)).toBe(PORT);
		expect(get(connection)).toEqual({ status: 'disconnected' });
		// It stays until dismissed or a new connection is made.
		await vi.advanceTimersByTimeAsync(60_000);
		expect(get(connectionLost)).toBe(PORT);
		await connectPort(PORT);
		expect(get(connectionLost)).toBeNull();
	});

	it('an attempt still being made that ends is lost as well', () => {
		connection.set({ status: 'connecting', port: PORT });
		shell.emit('serial://disconnected', PORT);
		expect(get(connectionLost)).toBe(PORT);
	});

	it('is not reported while its end is expected, nor for a connection no longer held', () => {
		connection.set({ status: 'connected', port: PORT });
		const release = expectDisconnect(PORT);
		shell.emit('serial://disconnected', PORT);
		expect(get(connectionLost)).toBeNull();
		release();
		release(); // a second release changes nothing

		// The old reader of a port ends after the user's disconnect has already gone through.
		connection.set({ status: 'disconnected' });
		shell.emit('serial://disconnected', PORT);
		// A reader of another port than the one connected now.
		connection.set({ status: 'connected', port: '/dev/ttyUSB1' });
		shell.emit('serial://disconnected', PORT);
		expect(get(connectionLost)).toBeNull();
		expect(get(connection)).toEqual({ status: 'disconnected' });
	});

	it('an expectation for one port does not cover another, and ends when released', () => {
		const release = expectDisconnect('/dev/ttyUSB1');
		connection.set({ status: 'connected', port: PORT });
		shell.emit('serial://disconnected', PORT);
		expect(get(connectionLost)).toBe(PORT);

		clearConnectionNotices();
		release();
		connection.set({ status: 'connected', port: '/dev/ttyUSB1' });
		shell.emit('serial://disconnected', '/dev/ttyUSB1');
		expect(get(connectionLost)).toBe('/dev/ttyUSB1');
	});
});

describe('the connection is shown as good only once the module answered', () => {
	it('an open port has no answer until the first report, and none after its end', async () => {
		await connectPort(PORT);
		expect(get(answeredPort)).toBeNull();
		shell.emit('module://alive', null);
		expect(get(answeredPort)).toBe(PORT);
		shell.emit('serial://disconnected', PORT);
		expect(get(answeredPort)).toBeNull();
	});
});

describe('a notice goes when it stops being true', () => {
	/** A user action that fails with `error`, as the core answers it. */
	const fail = (error: unknown) =>
		runAction(
			() => {},
			() => Promise.reject(error)
		);

	it.each([
		// Said while disconnected: goes with the next connection, stays through an end.
		['not connected', { code: 'not_connected', message: 'not connected' }, 'connect'],
		// About the module connected then: goes when it is disconnected.
		[
			'a failed write',
			{ code: 'write_failed', message: 'x', values: { detail: 'x' } },
			'disconnect'
		],
		['a flash failure', { code: 'flash_timeout', message: 'x', values: { line: 3 } }, 'disconnect'],
		// About neither: stays until dismissed.
		['a full disk', { code: 'store_full', message: 'x' }, null]
	])('%s', async (_, error, end) => {
		const connected = end !== 'connect';
		if (connected) await connectPort(PORT);
		await fail(error);
		const shown = lastErrorText();
		expect(shown).not.toBeNull();

		if (connected) shell.emit('serial://disconnected', PORT);
		// Connected again on its own, which does not clear the notice as a Connect does.
		else await connectQuietly(PORT, () => true);
		expect(lastErrorText()).toBe(end === null ? shown : null);
	});

	it('an error from the module goes with its connection; a later text stays', async () => {
		await connectPort(PORT);
		shell.emit('module://parse-error', 'malformed U response');
		expect(lastErrorText()).toBe('malformed U response');
		shell.emit('serial://disconnected', PORT);
		expect(lastErrorText()).toBeNull();

		await connectPort(PORT);
		shell.emit('module://parse-error', 'malformed U response');
		await fail({ code: 'store_full', message: 'x' });
		const later = lastErrorText();
		shell.emit('serial://disconnected', PORT);
		expect(lastErrorText()).toBe(later);
	});

	it('"connected again" goes when that connection ends too', async () => {
		await connectPort(PORT);
		reconnected.set(PORT);
		const release = expectDisconnect(PORT);
		shell.emit('serial://disconnected', PORT);
		release();
		expect(get(reconnected)).toBeNull();
	});
});
