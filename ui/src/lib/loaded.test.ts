import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setBridge } from './bridge';
import { dismissLoadNote, loadNote, loadText, noteLoad, summarizeLoad } from './loaded';
import { createI18n, type Locale } from './messages/i18n';
import {
	applyConfigToEditor,
	commitChannelEdits,
	commitWatchdogEdits,
	connection,
	deviceChannels,
	deviceWatchdog,
	discardChannelEdits,
	discardWatchdogEdits,
	editedChannels,
	editedWatchdog,
	editorState,
	resetModuleState,
	setChannelEdit,
	setWatchdogEdit,
	undoEdit
} from './state';
import { channel, ms, s } from './testing/channels';
import { FakeShell } from './testing/fake-shell';
import { CHANNEL_COUNT, type Change, type StoredConfig } from './types';

const masks = { inputs: 1, negate: 0, reading: { plain: 1, negated: 0, no_effect: 0 } };

describe('what a load changed', () => {
	it.each<[string, Change[], ReturnType<typeof summarizeLoad>]>([
		['nothing', [], { channels: [], watchdog: false, switched: null }],
		[
			'several fields of one channel count once',
			[
				{ field: 'function', channel: 3, from: 'blink', to: 'direct' },
				{ field: 'inputs', channel: 3, from: masks, to: { ...masks, inputs: 2 } },
				{ field: 't1', channel: 1, from: ms(1), to: s(0), function: 'direct', unused: true }
			],
			{ channels: [1, 3], watchdog: false, switched: null }
		],
		[
			'a timeout of 0 switches the watchdog off',
			[{ field: 'timeout', from: 50, to: 0 }],
			{ channels: [], watchdog: true, switched: { to: 'off' } }
		],
		[
			'a timeout where there was none switches it on',
			[{ field: 'timeout', from: 0, to: 15 }],
			{ channels: [], watchdog: true, switched: { to: 'on', timeoutTenths: 15 } }
		],
		[
			'another timeout, or outputs alone, switch nothing',
			[
				{ field: 'timeout', from: 50, to: 15 },
				{ field: 'outputs', from: 1, to: 0 }
			],
			{ channels: [], watchdog: true, switched: null }
		]
	])('%s', (_, changes, summary) => {
		expect(summarizeLoad(changes)).toEqual(summary);
	});
});

describe('the notice', () => {
	function translate(code: Locale) {
		const i18n = createI18n();
		const items = new Map([['orlan-config.locale', code]]);
		i18n.start({
			storage: { getItem: (k) => items.get(k) ?? null, setItem: () => {} }
		});
		return get(i18n.t);
	}
	const all = [0, 1, 2, 3, 4, 5, 6, 7];

	it.each<[Locale, ReturnType<typeof summarizeLoad>, string]>([
		[
			'en',
			{ channels: all, watchdog: true, switched: { to: 'off' } },
			'“All Direct” loaded: 8 channels and the watchdog changed; the watchdog is now off. Nothing is sent to the module until you write.'
		],
		[
			'de',
			{ channels: all, watchdog: true, switched: { to: 'off' } },
			'„All Direct“ geladen: 8 Kanäle und der Watchdog wurden geändert; der Watchdog ist jetzt aus. An das Modul wird nichts gesendet, bevor Sie schreiben.'
		],
		[
			'en',
			{ channels: [2], watchdog: false, switched: null },
			'“All Direct” loaded: 1 channel changed. Nothing is sent to the module until you write.'
		],
		[
			'de',
			{ channels: [], watchdog: true, switched: { to: 'on', timeoutTenths: 15 } },
			'„All Direct“ geladen: Der Watchdog wurde geändert; der Watchdog ist jetzt an, mit einem Timeout von 1,5\u00a0s. An das Modul wird nichts gesendet, bevor Sie schreiben.'
		],
		[
			'en',
			{ channels: [], watchdog: false, switched: null },
			'“All Direct” loaded: nothing changed, the editors held these values already. Nothing is sent to the module until you write.'
		]
	])('%s: %o', (code, summary, text) => {
		expect(loadText('All Direct', summary, translate(code), code)).toBe(text);
	});
});

describe('how long the notice shows', () => {
	const device = Array.from({ length: CHANNEL_COUNT }, () => channel({ inputs: 1 }));
	const wd = { timeout_tenths: 50, outputs: 1 };
	const preset: StoredConfig = {
		version: 1,
		module_name: 'All Direct',
		channels: device.map((c, i) => (i < 2 ? channel({ func: 'blink', inputs: 1 << i }) : c)),
		watchdog: { timeout_tenths: 0, outputs: 0 }
	};

	beforeEach(() => {
		setBridge(new FakeShell());
		connection.set({ status: 'connected', port: '/dev/ttyUSB0' });
		deviceChannels.set(device.map((c) => structuredClone(c)));
		editedChannels.set(device.map((c) => structuredClone(c)));
		deviceWatchdog.set({ ...wd });
		editedWatchdog.set({ ...wd });
	});
	afterEach(() => {
		dismissLoadNote();
		resetModuleState();
	});

	async function load() {
		const before = editorState();
		applyConfigToEditor(preset);
		await noteLoad('All Direct', before, editorState());
		expect(get(loadNote)?.summary).toEqual({
			channels: [0, 1],
			watchdog: true,
			switched: { to: 'off' }
		});
	}

	const writeChannels = () => commitChannelEdits(get(editedChannels), Array(8).fill(true));
	const writeWatchdog = () => commitWatchdogEdits(get(editedWatchdog)!);

	it.each([
		['one of its channels is edited again', () => setChannelEdit(0, channel())],
		['the channels are written', writeChannels],
		['the watchdog is discarded', discardWatchdogEdits]
	])('stays while something it names is still unwritten: %s', async (_, step) => {
		await load();
		step();
		expect(get(loadNote)).not.toBeNull();
	});

	it.each([
		['everything is written', () => (writeChannels(), writeWatchdog())],
		['everything is discarded', () => (discardChannelEdits(), discardWatchdogEdits())],
		['the load is undone', () => void undoEdit()],
		[
			'the loaded values are edited away',
			() => {
				setChannelEdit(0, channel());
				setChannelEdit(1, channel({ func: 'cross' }));
				setWatchdogEdit({ timeout_tenths: 5, outputs: 0 });
			}
		],
		['it is dismissed', dismissLoadNote],
		['the connection ends', resetModuleState]
	])('goes once %s', async (_, step) => {
		await load();
		step();
		expect(get(loadNote)).toBeNull();
	});

	it('is forgotten with the connection, also when the editors still hold the load', async () => {
		await load();
		connection.set({ status: 'disconnected' });
		connection.set({ status: 'connected', port: '/dev/ttyUSB0' });
		expect(get(loadNote)).toBeNull();
	});
});
