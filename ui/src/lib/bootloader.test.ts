import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { followSilence } from './bootloader';
import { setBridge } from './bridge';
import { FakeShell } from './testing/fake-shell';
import {
	NO_ANSWER_MS,
	applyCoreMessage,
	clearConnectionNotices,
	connection,
	inBootloader,
	resetModuleState,
	silentModule,
	watchForAnswer
} from './state';

const PORT = '/dev/ttyUSB0';

let shell: FakeShell;
let stop: () => void;
/** What each probe answers, in turn; a probe beyond the list fails. */
let answers: Array<{ in_bootloader: boolean } | Promise<{ in_bootloader: boolean }>>;

const probes = () => shell.calls.filter((c) => c.cmd === 'probe_bootloader').length;

beforeEach(() => {
	vi.useFakeTimers();
	shell = new FakeShell();
	answers = [];
	shell.reply = (cmd) => {
		if (cmd !== 'probe_bootloader') return Promise.resolve(null);
		const next = answers.shift();
		return next === undefined ? Promise.reject({ code: 'not_connected' }) : Promise.resolve(next);
	};
	setBridge(shell);
	stop = followSilence();
	connection.set({ status: 'connected', port: PORT });
});

afterEach(() => {
	stop();
	clearConnectionNotices();
	resetModuleState();
	setBridge(undefined);
	vi.useRealTimers();
});

/** A connection on which the time to answer passes without a report. */
async function silentConnection(): Promise<void> {
	watchForAnswer(PORT);
	await vi.advanceTimersByTimeAsync(NO_ANSWER_MS);
}

describe('a module that does not answer', () => {
	it.each([
		['waits in its bootloader', { in_bootloader: true }, PORT, null],
		['runs no bootloader', { in_bootloader: false }, null, PORT]
	])('%s: told once the probe has answered', async (_, answer, waiting, silent) => {
		let finish!: () => void;
		answers = [new Promise((resolve) => (finish = () => resolve(answer)))];
		await silentConnection();
		expect(probes()).toBe(1);
		// Neither notice while the probe runs.
		expect([get(inBootloader), get(silentModule)]).toEqual([null, null]);
		finish();
		await vi.advanceTimersByTimeAsync(0);
		expect([get(inBootloader), get(silentModule)]).toEqual([waiting, silent]);
	});

	it('a probe that fails tells nothing more than the silence', async () => {
		await silentConnection();
		await vi.advanceTimersByTimeAsync(0);
		expect([get(inBootloader), get(silentModule)]).toEqual([null, PORT]);
	});

	it('is probed once per connection, and a report ends what the probe found', async () => {
		answers = [{ in_bootloader: true }, { in_bootloader: false }];
		await silentConnection();
		expect(get(inBootloader)).toBe(PORT);
		// The module speaks after all (its update was finished elsewhere): nothing is left to say.
		applyCoreMessage({ type: 'alive', payload: null } as never);
		expect(get(inBootloader)).toBeNull();
		expect(probes()).toBe(1);
		// A new connection to the same port gets a probe of its own.
		await silentConnection();
		expect(probes()).toBe(2);
		expect(get(silentModule)).toBe(PORT);
	});
});
