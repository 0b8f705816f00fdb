import { get } from 'svelte/store';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { runAction } from './action';
import { locale, phraseError, startMessages } from './messages';
import { lastError, lastErrorText } from './state';

beforeAll(() => {
	startMessages({ storage: null, navigator: { language: 'de' } });
});

afterEach(() => lastError.set(null));

describe('runAction', () => {
	it.each([
		['success', () => Promise.resolve(), { ok: true, value: 'the value' }, null],
		[
			'a command error, translated',
			() =>
				Promise.reject({
					code: 'write_failed',
					message: 'write failed: EIO',
					values: { detail: 'EIO' }
				}),
			{ ok: false },
			'Schreibfehler: EIO'
		],
		['a plain string', () => Promise.reject('no shell'), { ok: false }, 'no shell']
	])('%s', async (_, action, outcome, notice) => {
		lastError.set(() => 'the previous failure');
		// What the busy flag and the notice held each time the flag changed, and while running.
		const seen: [string, boolean, string | null][] = [];
		const setBusy = (busy: boolean) => seen.push(['busy', busy, lastErrorText()]);
		const result = await runAction(setBusy, async () => {
			seen.push(['running', true, lastErrorText()]);
			await action();
			return 'the value';
		});
		expect(result).toEqual(outcome);
		expect(lastErrorText()).toBe(notice);
		expect(seen).toEqual([
			['busy', true, 'the previous failure'],
			['running', true, null],
			['busy', false, notice]
		]);
	});

	it('a failure shown in one language speaks the next one chosen', async () => {
		const failure = {
			code: 'write_failed',
			message: 'write failed: EIO',
			values: { detail: 'EIO' }
		};
		await runAction(
			() => {},
			() => Promise.reject(failure)
		);
		expect(lastErrorText()).toBe('Schreibfehler: EIO');
		locale.set('en');
		expect(lastErrorText()).toBe('Write failed: EIO');
		// What the pages show of a failure they keep follows the language the same way.
		expect(get(phraseError)(failure)).toBe('Write failed: EIO');
		locale.set('de');
		expect(get(phraseError)(failure)).toBe('Schreibfehler: EIO');
	});

	it('catches an action that throws before returning its promise', async () => {
		let busy: boolean | undefined;
		const result = await runAction(
			(on) => (busy = on),
			() => {
				throw new Error('bad input');
			}
		);
		expect(result).toEqual({ ok: false });
		expect(busy).toBe(false);
		expect(lastErrorText()).toBe('bad input');
	});

	it('holds the busy flag until the action settles', async () => {
		let finish!: () => void;
		let busy = false;
		const running = runAction(
			(on) => (busy = on),
			() => new Promise<number>((resolve) => (finish = () => resolve(7)))
		);
		await Promise.resolve();
		expect(busy).toBe(true);
		finish();
		await expect(running).resolves.toEqual({ ok: true, value: 7 });
		expect(busy).toBe(false);
	});
});
