import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { blink, channel } from './testing/channels';
import { coarsePlan } from './testing/fake-shell';
import { CHANNEL_COUNT, type Channel, type ConfigSide } from './types';
import {
	REQUERY_MS,
	VERIFY_MS,
	jointVerification,
	verifyChannels,
	verifyName,
	verifyWatchdog,
	type Report,
	type Verification,
	type VerifyDeps
} from './verify';

/** A module on the other end: counts queries, and the test decides what it reports and when. */
function fakeModule(answer: (queries: number, report: (r: Report) => void) => void = () => {}) {
	const listeners = new Set<(r: Report) => void>();
	let queries = 0;
	const checks: { sent: ConfigSide; reported: ConfigSide | null; restarted: boolean }[] = [];
	const report = (r: Report) => listeners.forEach((on) => on(r));
	const deps: VerifyDeps = {
		query: async () => {
			queries += 1;
			answer(queries, report);
			return null;
		},
		listen: (on) => {
			listeners.add(on);
			return () => listeners.delete(on);
		},
		check: async (sent, reported, restarted) => {
			checks.push({ sent, reported, restarted });
			return reported === null ? [] : coarsePlan(sent, reported);
		}
	};
	return { deps, report, checks, queries: () => queries, listening: () => listeners.size };
}

const none = (): (Channel | null)[] => Array.from({ length: CHANNEL_COUNT }, () => null);
const written = (...indices: number[]) =>
	Array.from({ length: CHANNEL_COUNT }, (_, i) => indices.includes(i));

beforeEach(() => {
	vi.useFakeTimers();
});
afterEach(() => {
	vi.useRealTimers();
});

describe('verifyChannels', () => {
	const sent = Array.from({ length: CHANNEL_COUNT }, (_, i) => (i === 2 ? blink : channel()));
	const changedBehind = channel({ inputs: 0x80 });

	it.each<[string, (q: number, report: (r: Report) => void) => void, string]>([
		[
			'the module reports what was sent',
			(_, report) => {
				report({ kind: 'channel', index: 2, channel: blink });
				report({ kind: 'channel', index: 5, channel: channel() });
			},
			'verified'
		],
		[
			'a channel that was not written may differ',
			(_, report) => {
				report({ kind: 'channel', index: 0, channel: changedBehind });
				report({ kind: 'channel', index: 2, channel: blink });
				report({ kind: 'channel', index: 5, channel: channel() });
			},
			'verified'
		],
		[
			'still rebooting at the first query: the next one is answered',
			(q, report) => {
				if (q < 2) return;
				report({ kind: 'channel', index: 2, channel: blink });
				report({ kind: 'channel', index: 5, channel: channel() });
			},
			'verified'
		],
		[
			'one channel of two reported: not verified',
			(_, report) => report({ kind: 'channel', index: 2, channel: blink }),
			'silent'
		],
		['no answer at all', () => {}, 'silent']
	])('%s', async (_, answer, kind) => {
		const module = fakeModule(answer);
		const result = verifyChannels(sent, written(2, 5), module.deps);
		await vi.advanceTimersByTimeAsync(VERIFY_MS);
		expect((await result).kind).toBe(kind);
		expect(module.listening()).toBe(0);
	});

	it('a differing channel gives what was sent and what came back, for that channel only', async () => {
		const module = fakeModule((_, report) => {
			report({ kind: 'channel', index: 2, channel: changedBehind });
			report({ kind: 'channel', index: 5, channel: channel() });
		});
		const result = await verifyChannels(sent, written(2, 5), module.deps);
		expect(result.kind).toBe('mismatch');
		if (result.kind !== 'mismatch') return;
		expect(result.sent[2]).toEqual(blink);
		expect(result.reported[2]).toEqual(changedBehind);
		expect(result.reported[5]).toEqual(channel());
		expect(result.sent.filter((c) => c !== null)).toHaveLength(2);
	});

	it('tells the core every check: what was sent, what came back or that nothing did', async () => {
		const answered = fakeModule((_, report) => {
			report({ kind: 'channel', index: 2, channel: changedBehind });
			report({ kind: 'channel', index: 5, channel: channel() });
		});
		await verifyChannels(sent, written(2, 5), answered.deps, false);
		expect(answered.checks).toHaveLength(1);
		const [told] = answered.checks;
		expect(told!.sent.channels?.[2]).toEqual(blink);
		expect(told!.sent.channels?.[0]).toBeNull();
		expect(told!.reported?.channels?.[2]).toEqual(changedBehind);
		expect(told!.restarted).toBe(false);

		const silent = fakeModule();
		const result = verifyChannels(sent, written(2), silent.deps);
		await vi.advanceTimersByTimeAsync(VERIFY_MS);
		await result;
		expect(silent.checks).toEqual([
			{
				sent: { channels: sent.map((c, i) => (i === 2 ? c : null)) },
				reported: null,
				restarted: true
			}
		]);
	});

	it('the first report of a channel after the write decides', async () => {
		const module = fakeModule((_, report) => {
			report({ kind: 'channel', index: 2, channel: changedBehind });
			report({ kind: 'channel', index: 2, channel: blink });
		});
		// Only channel 2 was written; its first report ends the wait.
		const result = await verifyChannels(sent, written(2), module.deps);
		expect(result.kind).toBe('mismatch');
	});

	it('asks again while reports are missing and stops asking at the deadline', async () => {
		const module = fakeModule();
		const result = verifyChannels(sent, written(2), module.deps);
		await vi.advanceTimersByTimeAsync(VERIFY_MS - 1);
		expect(module.queries()).toBe(1 + Math.floor((VERIFY_MS - 1) / REQUERY_MS));
		await vi.advanceTimersByTimeAsync(1);
		expect((await result).kind).toBe('silent');
		const asked = module.queries();
		await vi.advanceTimersByTimeAsync(10 * REQUERY_MS);
		expect(module.queries()).toBe(asked);
	});

	it('a failing query is no answer and no failure: the deadline decides', async () => {
		const module = fakeModule();
		module.deps.query = () => Promise.reject(new Error('not connected'));
		const result = verifyChannels(sent, written(2), module.deps);
		await vi.advanceTimersByTimeAsync(VERIFY_MS);
		expect((await result).kind).toBe('silent');
	});

	it('nothing written, nothing to check', async () => {
		const module = fakeModule();
		expect((await verifyChannels(none(), written(), module.deps)).kind).toBe('verified');
	});
});

describe('verifyWatchdog and verifyName', () => {
	it.each([
		['same watchdog', { timeout_tenths: 15, outputs: 1 }, 'verified'],
		['other watchdog', { timeout_tenths: 50, outputs: 1 }, 'mismatch']
	])('%s', async (_, back, kind) => {
		const module = fakeModule((_, report) => report({ kind: 'watchdog', watchdog: back }));
		const result = await verifyWatchdog({ timeout_tenths: 15, outputs: 1 }, module.deps);
		expect(result.kind).toBe(kind);
		if (result.kind === 'mismatch') expect(result.reported).toEqual(back);
	});

	it.each([
		['same name', 'Pump 2', 'verified'],
		['name cut by the module', 'Pump', 'mismatch']
	])('%s', async (_, back, kind) => {
		const module = fakeModule((_, report) => report({ kind: 'name', name: back }));
		expect((await verifyName('Pump 2', module.deps)).kind).toBe(kind);
	});

	it('a silent module, and reports of other fields, leave it unverified', async () => {
		const module = fakeModule((_, report) => report({ kind: 'name', name: 'Pump' }));
		const result = verifyWatchdog({ timeout_tenths: 15, outputs: 1 }, module.deps);
		await vi.advanceTimersByTimeAsync(VERIFY_MS);
		expect((await result).kind).toBe('silent');
	});
});

describe('jointVerification', () => {
	const verified: Verification<unknown> = { kind: 'verified' };
	const nameOff: Verification<string> = {
		kind: 'mismatch',
		sent: 'Pump 2',
		reported: 'Pump',
		changes: [{ field: 'name', from: 'Pump 2', to: 'Pump' }]
	};
	const timeoutOff: Verification<unknown> = {
		kind: 'mismatch',
		sent: null,
		reported: null,
		changes: [{ field: 'timeout', from: 15, to: 10 }]
	};

	it.each<[string, (Verification<unknown> | null)[], Verification<unknown>['kind'] | null]>([
		['every part verified', [verified, verified, verified], 'verified'],
		[
			'a part still checking holds the whole',
			[nameOff, { kind: 'checking' }, verified],
			'checking'
		],
		['a mismatch outweighs a silent module', [{ kind: 'silent' }, nameOff], 'mismatch'],
		[
			'a silent part outweighs one not restarted',
			[{ kind: 'not_restarted' }, { kind: 'silent' }],
			'silent'
		],
		[
			'a part not restarted outweighs the verified',
			[verified, { kind: 'not_restarted' }],
			'not_restarted'
		],
		['parts without a result are left out', [null, verified], 'verified'],
		['no part with a result', [null, null], null]
	])('%s', (_, results, kind) => {
		expect(jointVerification(results)?.verification.kind ?? null).toBe(kind);
	});

	it('gathers the differences of every part that reports other values', () => {
		expect(jointVerification([nameOff, verified, timeoutOff])?.changes).toEqual([
			...nameOff.changes,
			...timeoutOff.changes
		]);
	});
});
