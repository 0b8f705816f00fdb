import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { createI18n } from './messages/i18n';
import {
	findAdapter,
	identityOf,
	parseIdentity,
	pickPort,
	rememberAdapter,
	rememberedAdapter,
	translatedPort,
	type PortIdentity,
	type PortMemory,
	type Selection
} from './ports';
import type { PortInfo } from './types';

function translator(code: 'en' | 'de') {
	const i18n = createI18n();
	i18n.start({ storage: { getItem: () => code, setItem: () => {} } });
	return get(i18n.t);
}

/** A USB adapter as the core lists it. */
function usb(name: string, fields: Partial<PortInfo> = {}): PortInfo {
	return {
		name,
		description: 'FT232R USB UART',
		by_id: null,
		serial_number: null,
		vendor_id: '0403',
		product_id: '6001',
		...fields
	};
}

const FTDI_A = 'usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0';
const BY_ID = '/dev/serial/by-id/';

describe('port labels in the picker', () => {
	it.each([
		['de', 'Simulated module', null, 'Simuliertes Modul'],
		['de', 'Virtual port', null, 'Virtuelle Schnittstelle'],
		['de', 'USB serial', null, 'USB-Seriell-Adapter'],
		['en', 'Virtual port', null, 'Virtual port'],
		// What a device says of itself is its own name.
		['de', 'FT232R USB UART', null, 'FT232R USB UART'],
		['de', 'simulated module', null, 'simulated module'],
		['de', null, null, null],
		// The serial number tells two adapters of one kind apart.
		['en', 'FT232R USB UART', 'A10K4XYZ', 'FT232R USB UART · S/N A10K4XYZ'],
		['de', 'FT232R USB UART', 'A10K4XYZ', 'FT232R USB UART · Seriennr. A10K4XYZ'],
		['de', 'USB serial', '0001', 'USB-Seriell-Adapter · Seriennr. 0001'],
		['en', null, '0001', 'S/N 0001'],
		['en', 'FT232R USB UART', '', 'FT232R USB UART']
	] as const)('%s: %s, serial %s → %s', async (code, description, serial, shown) => {
		const t = translator(code);
		const port = { name: '/dev/ttyUSB0', description, serial_number: serial };
		expect(translatedPort(port, t).description).toBe(shown);
		expect(translatedPort(port, t).name).toBe('/dev/ttyUSB0');
	});
});

describe('an adapter is known by its own identity', () => {
	it.each<[string, PortInfo, PortIdentity]>([
		[
			'by its by-id link',
			usb('/dev/ttyUSB0', { by_id: BY_ID + FTDI_A, serial_number: 'A10K4XYZ' }),
			{ by_id: BY_ID + FTDI_A }
		],
		[
			'without a link, by vendor, product and serial number',
			usb('/dev/ttyUSB0', { serial_number: 'A10K4XYZ' }),
			{ vendor_id: '0403', product_id: '6001', serial_number: 'A10K4XYZ' }
		],
		// Many adapters of one kind share vendor and product: without a serial number, the path.
		['without a serial number, by path', usb('/dev/ttyUSB0'), { path: '/dev/ttyUSB0' }],
		[
			'a pseudo-terminal by path',
			{ name: '/dev/pts/3', description: null },
			{ path: '/dev/pts/3' }
		],
		['an empty link is no link', usb('/dev/ttyUSB0', { by_id: '' }), { path: '/dev/ttyUSB0' }]
	])('%s', (_, port, identity) => {
		expect(identityOf(port)).toEqual(identity);
	});

	const renumbered: PortInfo[] = [
		{ name: '/dev/ttyS0', description: null },
		usb('/dev/ttyUSB0', {
			by_id: BY_ID + 'usb-FTDI_FT232R_USB_UART_B77-if00-port0',
			serial_number: 'B77'
		}),
		usb('/dev/ttyUSB1', { by_id: BY_ID + FTDI_A, serial_number: 'A10K4XYZ' }),
		// Two ports of one dual-port chip: same ids and serial number, links of their own.
		usb('/dev/ttyUSB2', {
			by_id: BY_ID + 'usb-FTDI_Dual_D1-if00-port0',
			product_id: '6010',
			serial_number: 'D1'
		}),
		usb('/dev/ttyUSB3', {
			by_id: BY_ID + 'usb-FTDI_Dual_D1-if01-port0',
			product_id: '6010',
			serial_number: 'D1'
		}),
		usb('/dev/ttyUSB4', { serial_number: 'C5' }),
		{ name: '/tmp/ttySIM', description: 'Virtual port' },
		{ name: BY_ID + 'usb-Prolific_P1-if00-port0', description: 'Virtual port' }
	];

	it.each<[string, PortIdentity, string | undefined]>([
		['found under its new number by its link', { by_id: BY_ID + FTDI_A }, '/dev/ttyUSB1'],
		[
			'a port listed under its link is the adapter too',
			{ by_id: BY_ID + 'usb-Prolific_P1-if00-port0' },
			BY_ID + 'usb-Prolific_P1-if00-port0'
		],
		[
			'the second port of a dual chip is not the first',
			{ by_id: BY_ID + 'usb-FTDI_Dual_D1-if01-port0' },
			'/dev/ttyUSB3'
		],
		[
			'an adapter that is not plugged in is not found',
			{ by_id: BY_ID + 'usb-FTDI_X-if00-port0' },
			undefined
		],
		[
			'found by vendor, product and serial number',
			{ vendor_id: '0403', product_id: '6001', serial_number: 'C5' },
			'/dev/ttyUSB4'
		],
		// Made from a port without a link: a port with one is another port of that chip.
		[
			'the ids of a port with a link do not stand for it',
			{ vendor_id: '0403', product_id: '6010', serial_number: 'D1' },
			undefined
		],
		[
			'another serial number is another adapter',
			{ vendor_id: '0403', product_id: '6001', serial_number: 'C6' },
			undefined
		],
		['a path is that path', { path: '/tmp/ttySIM' }, '/tmp/ttySIM'],
		['a path that is not listed', { path: '/dev/ttyUSB9' }, undefined]
	])('%s', (_, identity, found) => {
		expect(findAdapter(identity, renumbered)?.name).toBe(found);
	});
});

describe('the selection when the port list changes', () => {
	const S0: PortInfo = { name: '/dev/ttyS0', description: null };
	const A = usb('/dev/ttyUSB0', { by_id: BY_ID + FTDI_A, serial_number: 'A10K4XYZ' });
	const A_AS_1 = { ...A, name: '/dev/ttyUSB1' };
	const B = usb('/dev/ttyUSB1', { by_id: BY_ID + 'usb-FTDI_B-if00-port0', serial_number: 'B' });
	const SIM: PortInfo = { name: '/tmp/ttySIM', description: 'Virtual port' };
	const chose = (selected: string): Selection => ({ selected, chosen: true });
	const took = (selected: string): Selection => ({ selected, chosen: false });
	const none = took('');
	const A_ID: PortIdentity = { by_id: BY_ID + FTDI_A };

	it.each<[string, PortInfo[], PortInfo[], Selection, PortIdentity | null, Selection]>([
		// [what, before, after, selection, remembered, selection afterwards]
		[
			'a chosen port that stays is kept, although an adapter came',
			[S0],
			[S0, A],
			chose('/dev/ttyS0'),
			null,
			chose('/dev/ttyS0')
		],
		[
			'a port taken by default gives way to a plugged adapter',
			[S0],
			[S0, A],
			took('/dev/ttyS0'),
			null,
			took('/dev/ttyUSB0')
		],
		[
			'with nothing selected, a plugged adapter is taken',
			[],
			[A],
			none,
			null,
			took('/dev/ttyUSB0')
		],
		[
			'a chosen adapter pulled out: the one plugged in instead is taken',
			[S0, A],
			[S0, B],
			chose('/dev/ttyUSB0'),
			null,
			took('/dev/ttyUSB1')
		],
		[
			'of several plugged at once, the remembered adapter',
			[S0],
			[S0, B, A_AS_1],
			took('/dev/ttyS0'),
			A_ID,
			chose('/dev/ttyUSB1')
		],
		[
			'of several plugged at once, else the first',
			[S0],
			[S0, B, A_AS_1],
			took('/dev/ttyS0'),
			null,
			took('/dev/ttyUSB1')
		],
		[
			'a chosen adapter pulled out: the remembered one',
			[S0, A, B],
			[S0, A],
			chose('/dev/ttyUSB1'),
			A_ID,
			chose('/dev/ttyUSB0')
		],
		[
			'a chosen adapter pulled out, nothing remembered: the first port',
			[S0, B],
			[S0],
			chose('/dev/ttyUSB1'),
			null,
			took('/dev/ttyS0')
		],
		['the last adapter pulled out: nothing', [A], [], chose('/dev/ttyUSB0'), null, none],
		[
			'an unrelated port going away changes nothing',
			[S0, A, SIM],
			[A, SIM],
			chose('/tmp/ttySIM'),
			null,
			chose('/tmp/ttySIM')
		]
	])('plugged: %s', (_, previous, ports, current, remembered, after) => {
		expect(pickPort({ ports, previous, current, remembered, cause: 'plugged' })).toEqual(after);
	});

	it.each<[string, PortInfo[], Selection, PortIdentity | null, Selection]>([
		// [what, listed, selection, remembered, selection afterwards]
		[
			'at start, the remembered adapter wherever it is numbered',
			[S0, B, A_AS_1],
			none,
			A_ID,
			chose('/dev/ttyUSB1')
		],
		['at start, a remembered path', [S0, SIM], none, { path: '/tmp/ttySIM' }, chose('/tmp/ttySIM')],
		[
			'at start, without the remembered adapter: the first port',
			[S0, B],
			none,
			A_ID,
			took('/dev/ttyS0')
		],
		// Refresh is no plugging: a new port does not take a selection that is still there.
		[
			'Refresh keeps a port taken by default',
			[S0, A],
			took('/dev/ttyS0'),
			null,
			took('/dev/ttyS0')
		],
		[
			'Refresh without the selected port: the first port',
			[S0, B],
			chose('/dev/ttyUSB0'),
			null,
			took('/dev/ttyS0')
		],
		['no ports: nothing', [], chose('/dev/ttyS0'), A_ID, none]
	])('listing: %s', (_, ports, current, remembered, after) => {
		expect(pickPort({ ports, previous: ports, current, remembered, cause: 'listing' })).toEqual(
			after
		);
	});
});

describe('the adapter of the last connection is kept for the next start', () => {
	class Memory implements PortMemory {
		items = new Map<string, string>();
		getItem(key: string) {
			return this.items.get(key) ?? null;
		}
		setItem(key: string, value: string) {
			this.items.set(key, value);
		}
	}

	it.each<PortIdentity>([
		{ by_id: BY_ID + FTDI_A },
		{ vendor_id: '0403', product_id: '6001', serial_number: 'A10K4XYZ' },
		{ path: '/tmp/ttySIM' }
	])('%o comes back as it was kept', (identity) => {
		const memory = new Memory();
		rememberAdapter(identity, memory);
		expect(rememberedAdapter(memory)).toEqual(identity);
	});

	it.each([
		['nothing kept', null],
		['not JSON', '/dev/ttyUSB0'],
		['not a record', '"/dev/ttyUSB0"'],
		['no known field', '{"name":"/dev/ttyUSB0"}'],
		['an empty link and no other', '{"by_id":""}'],
		['ids without a serial number', '{"vendor_id":"0403","product_id":"6001"}']
	])('what is no identity counts as none: %s', (_, stored) => {
		expect(parseIdentity(stored)).toBeNull();
	});

	it('a storage that refuses is no failure', () => {
		const refusing: PortMemory = {
			getItem: () => {
				throw new Error('denied');
			},
			setItem: () => {
				throw new Error('denied');
			}
		};
		expect(() => rememberAdapter({ path: '/tmp/ttySIM' }, refusing)).not.toThrow();
		expect(rememberedAdapter(refusing)).toBeNull();
	});
});
