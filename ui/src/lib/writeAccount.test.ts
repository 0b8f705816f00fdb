import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { createI18n, type Locale } from './messages/i18n';
import { channel } from './testing/channels';
import { CHANNEL_COUNT, type Channel } from './types';
import {
	accountOfChannelWrite,
	describeAccount,
	outputList,
	leftUndone,
	type WriteAccount,
	type WriteEvent
} from './writeAccount';

/** The interface's texts in `locale`, ICU forms and all. */
function texts(locale: Locale) {
	const i18n = createI18n();
	i18n.start({ storage: { getItem: () => locale, setItem: () => {} } });
	return get(i18n.t);
}

const edit = channel({ inputs: 0x0f });
const old = channel();
const sent: Channel[] = Array.from({ length: CHANNEL_COUNT }, () => edit);
const written = (...indices: number[]) =>
	Array.from({ length: CHANNEL_COUNT }, (_, i) => indices.includes(i));

const writing = (index: number): WriteEvent => ({
	kind: 'progress',
	progress: { kind: 'writing', index }
});
const rebooting: WriteEvent = { kind: 'progress', progress: { kind: 'rebooting' } };
const report = (index: number, c: Channel = edit): WriteEvent => ({
	kind: 'channel',
	index,
	channel: c
});
const announce: WriteEvent = { kind: 'identity' };

describe('accountOfChannelWrite', () => {
	it.each<[string, WriteEvent[], 'ok' | 'failed', string[], string]>([
		[
			'the adapter pulled after the second line: the third line failed to go out',
			[writing(1), report(1), writing(2), report(2), writing(3)],
			'failed',
			['written', 'written', 'not_written'],
			'not_sent'
		],
		[
			'a line followed by the next step but never reported back went out unconfirmed',
			[writing(1), writing(2), report(2), writing(3)],
			'failed',
			['unconfirmed', 'written', 'not_written'],
			'not_sent'
		],
		[
			'a report of another value, or one from before the line, confirms nothing',
			[report(1), writing(1), report(1, old), writing(2), report(2), writing(3), report(3)],
			'failed',
			['unconfirmed', 'written', 'written'],
			'not_sent'
		],
		[
			'a reset that failed to go out: every channel line went out',
			[writing(1), report(1), writing(2), writing(3), report(3), rebooting],
			'failed',
			['written', 'unconfirmed', 'written'],
			'not_sent'
		],
		[
			'the reset went out, the connection ended before the module announced itself',
			[writing(1), report(1), writing(2), report(2), writing(3), report(3), rebooting],
			'ok',
			['written', 'written', 'written'],
			'unconfirmed'
		],
		[
			'an identity report before the reset is no restart; one after it is',
			[
				announce,
				writing(1),
				report(1),
				writing(2),
				report(2),
				writing(3),
				report(3),
				rebooting,
				announce
			],
			'ok',
			['written', 'written', 'written'],
			'restarted'
		],
		[
			'a write that failed before its first line sent nothing',
			[],
			'failed',
			['not_written', 'not_written', 'not_written'],
			'not_sent'
		]
	])('%s', (_, events, ended, fates, restart) => {
		const account = accountOfChannelWrite(sent, written(1, 2, 3), events, ended);
		expect(account).toEqual({
			channels: fates.map((fate, i) => ({ index: i + 1, fate })),
			restart
		});
	});

	it('leaves out the channels that were not to be written', () => {
		const account = accountOfChannelWrite(
			sent,
			written(4),
			[writing(4), report(4), rebooting],
			'failed'
		);
		expect(account.channels).toEqual([{ index: 4, fate: 'written' }]);
	});

	it('a write that arrived whole and restarted leaves nothing undone', () => {
		const whole: WriteAccount = {
			what: 'channels',
			...accountOfChannelWrite(sent, written(2), [writing(2), report(2), rebooting, announce], 'ok')
		};
		expect(leftUndone(whole)).toBe(false);
		expect(leftUndone({ ...whole, restart: 'ignored' })).toBe(true);
	});

	it('a whole configuration is done only when every part it included arrived', () => {
		const whole: WriteAccount = {
			what: 'config',
			name: 'written',
			watchdog: null,
			channels: [],
			restart: null
		};
		expect(leftUndone(whole)).toBe(false);
		expect(leftUndone({ ...whole, watchdog: 'unconfirmed' })).toBe(true);
		expect(leftUndone({ ...whole, restart: 'not_sent' })).toBe(true);
	});
});

describe('describeAccount', () => {
	const pulled: WriteAccount = {
		what: 'channels',
		channels: [
			{ index: 1, fate: 'written' },
			{ index: 2, fate: 'written' },
			{ index: 3, fate: 'not_written' }
		],
		restart: 'not_sent'
	};

	it.each<[Locale, WriteAccount, string]>([
		[
			'en',
			pulled,
			'Outputs O1–O2 written, output O3 not written; the module was not restarted, so it still runs its old settings.'
		],
		[
			'de',
			pulled,
			'Ausgänge O1–O2 geschrieben, Ausgang O3 nicht geschrieben; das Modul wurde nicht neu gestartet und arbeitet daher noch mit seinen alten Einstellungen.'
		],
		[
			'en',
			{
				what: 'channels',
				channels: [
					{ index: 0, fate: 'unconfirmed' },
					{ index: 4, fate: 'unconfirmed' },
					{ index: 6, fate: 'written' }
				],
				restart: 'unconfirmed'
			},
			'Output O6 written, outputs O0 and O4 sent, but the module did not confirm them; the restart was sent, but the connection ended before the module announced itself again.'
		],
		[
			'de',
			{ what: 'channels', channels: [], restart: 'ignored' },
			'Das Modul hat nicht neu gestartet und arbeitet daher noch mit seinen alten Einstellungen.'
		],
		[
			'en',
			{ what: 'watchdog', fate: 'not_written' },
			'The watchdog was not written; the module keeps its old watchdog.'
		],
		[
			'de',
			{ what: 'name', fate: 'not_written' },
			'Der Modulname wurde nicht geschrieben; das Modul behält seinen alten Namen.'
		],
		[
			'en',
			{ ...pulled, what: 'config', name: 'written', watchdog: 'written' },
			'The module name written, the watchdog written, outputs O1–O2 written, output O3 not written; the module was not restarted, so it still runs its old settings.'
		],
		[
			'de',
			{ ...pulled, what: 'config', name: 'written', watchdog: 'written' },
			'Der Modulname geschrieben, der Watchdog geschrieben, Ausgänge O1–O2 geschrieben, Ausgang O3 nicht geschrieben; das Modul wurde nicht neu gestartet und arbeitet daher noch mit seinen alten Einstellungen.'
		],
		[
			'en',
			{ what: 'config', name: null, watchdog: 'unconfirmed', channels: [], restart: null },
			'The watchdog sent, but the module did not confirm it.'
		]
	])('%s: %j', (locale, account, text) => {
		expect(describeAccount(account, texts(locale), locale)).toBe(text);
	});

	it('lists neighbouring outputs as a run, the others one by one', () => {
		expect(outputList([7, 0, 1, 2, 5], 'en')).toBe('O0–O2, O5, and O7');
		expect(outputList([7, 0, 1, 2, 5], 'de')).toBe('O0–O2, O5 und O7');
		expect(outputList([3], 'de')).toBe('O3');
	});
});
