import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { flatten, type Catalogue } from './catalogue';
import de from './de';
import en from './en';
import wireCodes from './wire-codes.json';
import {
	createI18n,
	LOCALE_STORAGE_KEY,
	startingLocale,
	type I18n,
	type Locale,
	type LocaleStorage,
	type PreferredLanguages
} from './i18n';

class MemoryStorage implements LocaleStorage {
	items = new Map<string, string>();
	constructor(stored?: string) {
		if (stored !== undefined) this.items.set(LOCALE_STORAGE_KEY, stored);
	}
	getItem(key: string) {
		return this.items.get(key) ?? null;
	}
	setItem(key: string, value: string) {
		this.items.set(key, value);
	}
}

/** An instance with the real catalogues, started in `code`. */
function started(code: Locale): I18n {
	const i18n = createI18n();
	i18n.start({ storage: new MemoryStorage(code) });
	return i18n;
}

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe('catalogues', () => {
	const english = flatten(en);
	const german = flatten(de);

	it('German has exactly the English keys', () => {
		const missing = [...english.keys()].filter((k) => !german.has(k));
		const extra = [...german.keys()].filter((k) => !english.has(k));
		expect(missing).toEqual([]);
		expect(extra).toEqual([]);
	});

	// The core's list of codes is checked against the core itself by a unit test there.
	it('every code of the core has a text in both languages', () => {
		for (const table of [english, german]) {
			expect(wireCodes.filter((code) => !table.has(`errors.${code}`))).toEqual([]);
		}
	});

	it('both languages use the same placeholders for a key', () => {
		for (const [key, text] of german) {
			expect(placeholders(text), key).toEqual(placeholders(english.get(key)!));
		}
	});
});

// German addresses the user with "Sie"; an informal pronoun means a text slipped back to "du".
const informalPronoun =
	/(?<![\p{L}\p{N}])(du|dich|dir|dein|deine|deinen|deinem|deiner|deines)(?![\p{L}\p{N}])/iu;

/** The informal pronouns in `text`, outside its `{placeholder}` names and choice keys. */
const informalPronouns = (text: string) =>
	text
		.replace(/\{\w+\}/g, '')
		// A choice's keys are the core's words ("no_data_dir {…}"), not German.
		.replace(/\w+_\w+(?= \{)/g, '')
		.match(new RegExp(informalPronoun, 'giu'))
		?.map((word) => word.toLowerCase()) ?? [];

describe('German form of address', () => {
	it('finds the pronouns as whole words in any case, and nothing else', () => {
		expect(informalPronouns('Du kannst die Suche abbrechen.')).toEqual(['du']);
		expect(informalPronouns('Deine Änderungen gehen verloren, wenn du dich abmeldest.')).toEqual([
			'deine',
			'du',
			'dich'
		]);
		expect(informalPronouns('Sie dürfen das Verzeichnis {dir} öffnen; Dirk und Duplex.')).toEqual(
			[]
		);
	});

	it('no German text says "du"', () => {
		const offending = [...flatten(de)].filter(([, text]) => informalPronouns(text).length > 0);
		expect(offending).toEqual([]);
	});
});

describe('lookup', () => {
	it('falls back to English, then to the key itself', () => {
		const catalogues: Record<Locale, Catalogue> = {
			en: { nav: { channels: 'Channels', watchdog: 'Watchdog {n}' } },
			de: { nav: { channels: 'Kanäle' } }
		};
		const i18n = createI18n(catalogues);
		i18n.start({ storage: new MemoryStorage('de') });
		expect(i18n.format('nav.channels')).toBe('Kanäle');
		expect(i18n.format('nav.watchdog', { n: 2 })).toBe('Watchdog 2');
		expect(i18n.format('nav.nowhere')).toBe('nav.nowhere');
		expect(i18n.format('nav.nowhere', { x: 1 })).toBe('nav.nowhere');
	});

	it.each([
		['en', { output: 'O3' }, 'Writing output O3…'],
		['de', { output: 'O3' }, 'Schreibe Ausgang O3…'],
		// A missing value shows the text as stored.
		['en', {}, 'Writing output {output}…'],
		['de', { other: 'x' }, 'Schreibe Ausgang {output}…'],
		// Without values the text is not formatted at all.
		['en', undefined, 'Writing output {output}…']
	] as const)('%s with %j: %s', (code, values, expected) => {
		const i18n = started(code);
		expect(get(i18n.t)('channels.writing_channel', values)).toBe(expected);
	});

	it('leaves markup-like text alone', () => {
		const i18n = createI18n({ en: { a: { b: 'Press <b>{key}</b>' } } });
		i18n.start({});
		expect(i18n.format('a.b', { key: 'OK' })).toBe('Press <b>OK</b>');
	});
});

describe('translateError', () => {
	it.each([
		[
			'en',
			{ code: 'config_not_found', message: 'config "A1" not found', values: { name: 'A1' } },
			'Saved configuration "A1" not found.'
		],
		[
			'de',
			{ code: 'config_not_found', message: 'config "A1" not found', values: { name: 'A1' } },
			'Gespeicherte Konfiguration "A1" nicht gefunden.'
		],
		[
			'de',
			{
				code: 'could_not_open',
				message: 'could not open /dev/x: busy',
				values: { detail: 'busy', port: '/dev/x' }
			},
			'Konnte /dev/x nicht öffnen: busy'
		],
		['de', { code: 'not_connected', message: 'not connected' }, 'Nicht verbunden.'],
		// No text for the code: the core's own message.
		['de', { code: 'brand_new', message: 'something new' }, 'something new'],
		// A text whose value is missing shows unreplaced.
		['en', { code: 'internal', message: 'could not parse /x' }, 'Internal error: {detail}'],
		[
			'en',
			'invalid args `port` for command `connect`: missing field',
			'invalid args `port` for command `connect`: missing field'
		],
		['en', new Error('load failed'), 'load failed'],
		['en', 42, '42']
	] as const)('%s: %j → %s', (code, error, expected) => {
		const i18n = started(code);
		expect(i18n.translateError(error)).toBe(expected);
	});
});

describe('starting language', () => {
	it.each([
		['fr', { language: 'de-AT' }, 'de'],
		[undefined, { language: 'de-AT' }, 'de'],
		[undefined, { language: 'DE' }, 'de'],
		[undefined, { language: 'en-GB' }, 'en'],
		[undefined, { language: 'pt' }, 'en'],
		[undefined, { languages: ['de-CH', 'en'] }, 'de'],
		[undefined, null, 'en'],
		['de', { language: 'en-US' }, 'de'],
		['en', { language: 'de-DE' }, 'en']
	] as [string | undefined, PreferredLanguages | null, Locale][])(
		'stored %s, web view %j → %s',
		(stored, preferred, expected) => {
			expect(startingLocale(new MemoryStorage(stored), preferred)).toBe(expected);
		}
	);

	it('storage that refuses access leaves the choice to the web view', () => {
		const storage: LocaleStorage = {
			getItem: () => {
				throw new Error('SecurityError');
			},
			setItem: () => {}
		};
		expect(startingLocale(storage, { language: 'de' })).toBe('de');
	});

	it('remembers a choice, not the starting language, and sets the document language', () => {
		const storage = new MemoryStorage();
		const root = { lang: 'en' };
		const i18n = createI18n();
		i18n.start({ storage, navigator: { language: 'de-AT' }, root });
		expect(root.lang).toBe('de');
		expect(storage.items.size).toBe(0);

		i18n.locale.set('en');
		expect(root.lang).toBe('en');
		expect(storage.getItem(LOCALE_STORAGE_KEY)).toBe('en');

		i18n.locale.set('fr' as Locale);
		expect(storage.getItem(LOCALE_STORAGE_KEY)).toBe('en');
		expect(root.lang).toBe('en');
	});
});

describe('language switch', () => {
	it('has every text from the start and switches at once, both ways', () => {
		const i18n = createI18n();
		const title = () => get(i18n.t)('nav.module');
		// Before the start, in the fallback language.
		expect(title()).toBe('Module');
		i18n.start({ storage: new MemoryStorage('de') });
		expect(title()).toBe('Modul');
		i18n.locale.set('en');
		expect(title()).toBe('Module');
		i18n.locale.set('de');
		expect(title()).toBe('Modul');
	});

	it('renders one document per language ahead of time, remembering none of them', () => {
		const i18n = createI18n();
		const title = () => get(i18n.t)('nav.module');
		i18n.renderIn('de');
		expect([title(), i18n.format('app.title')]).toEqual(['Modul', 'Orlan Konfigurator']);
		i18n.renderIn('en');
		expect(title()).toBe('Module');
		// The page that takes the document over starts from what is stored.
		const storage = new MemoryStorage('de');
		i18n.start({ storage });
		expect(title()).toBe('Modul');
		expect([...storage.items]).toEqual([[LOCALE_STORAGE_KEY, 'de']]);
	});
});

const badLine = (line: string, rule?: string) => ({
	code: 'flash_bad_line',
	message: 'whatever the core says',
	values: rule === undefined ? { line } : { line, rule }
});

describe('errors the user can put right', () => {
	const open = (reason: string) => ({
		code: 'could_not_open',
		message: 'could not open /dev/ttyUSB0: whatever the system says',
		values: { detail: 'whatever the system says', port: '/dev/ttyUSB0', reason }
	});

	// Each rule the core checks a HEX line by, in its own words; a file refused before anything
	// was sent never claims that the module waits in its bootloader.
	it.each([
		['empty_line', 'Line 13 of the HEX file is empty.'],
		['no_colon', 'Line 13 of the HEX file does not start with ":".'],
		['not_hex', 'Line 13 of the HEX file holds a character that is not a hex digit.'],
		['odd_digits', 'Line 13 of the HEX file has an odd number of hex digits.'],
		['cut_short', 'Line 13 of the HEX file is cut short.'],
		['bad_length', 'Line 13 of the HEX file has a byte count that does not match its length.'],
		['checksum', 'Line 13 of the HEX file has a wrong checksum.'],
		['bad_type', 'Line 13 of the HEX file has an unknown record type.'],
		['after_end', 'Line 13 of the HEX file comes after the end-of-file record.'],
		['no_end', 'Line 13 of the HEX file is the last one, but not an end-of-file record.'],
		// A rule newer than this page, or none at all, still names the line.
		['something_new', 'Line 13 of the HEX file is not an Intel HEX record.'],
		[undefined, 'Line 13 of the HEX file is not an Intel HEX record.']
	])('a HEX line refused for %s', (rule, sentence) => {
		const text = started('en').translateError(badLine('13', rule));
		expect(text).toBe(
			`${sentence} Check that you chose the right file. Nothing was sent: the module was not touched and still runs its firmware.`
		);
	});

	it.each(['read_file_failed', 'flash_empty_file', 'flash_bad_line'])(
		'%s comes before anything is sent, and says so in both languages',
		(code) => {
			const error = { code, message: 'm', values: { line: '2', rule: 'checksum', detail: 'd' } };
			const en = started('en').translateError(error);
			expect(en).toContain('Nothing was sent: the module was not touched');
			expect(en).not.toContain('bootloader');
			const de = started('de').translateError(error);
			expect(de).toContain('Es wurde nichts gesendet');
			expect(de).not.toContain('Bootloader');
		}
	);

	it.each([
		[
			'en',
			{
				code: 'legacy_size',
				message: 'io error on /home/u/a: b/short.cfg: expected 985 bytes, got 6',
				values: { file: 'short.cfg', path: '/home/u/a: b/short.cfg', expected: '985', got: '6' }
			},
			'"short.cfg" is not an Orlan .cfg file: expected 985 bytes, got 6. Choose a configuration file saved by the older Orlan tool.'
		],
		[
			'de',
			{
				code: 'legacy_content',
				message: 'io error on /tmp/x.cfg: invalid time base enum value 7',
				values: { file: 'x.cfg', path: '/tmp/x.cfg', offset: '96', value: '7' }
			},
			'"x.cfg" ist keine Orlan-.cfg-Datei: An Byte 96 steht der unbekannte Einstellungscode 7. Wählen Sie eine Konfigurationsdatei, die mit dem älteren Orlan-Programm gespeichert wurde.'
		],
		[
			'en',
			{
				code: 'not_a_regular_file',
				message: 'io error on /tmp/p.json: not a regular file',
				values: { file: 'p.json', path: '/tmp/p.json', kind: 'fifo' }
			},
			'"p.json" is a named pipe, so it is not read. Choose a file saved on a disk.'
		],
		[
			'de',
			{
				code: 'not_a_regular_file',
				message: 'could not read hex file: not a regular file',
				values: { file: 'zero', path: '/dev/zero', kind: 'character_device' }
			},
			'"zero" ist ein Gerät und wird daher nicht gelesen. Wählen Sie eine Datei, die auf einem Datenträger gespeichert ist.'
		],
		[
			'en',
			{
				code: 'export_target_not_regular',
				message: 'io error on /dev/full: not a regular file, left as it is',
				values: { file: 'full', path: '/dev/full', kind: 'character_device' }
			},
			'"full" is a device, so nothing was exported there and it was left as it is. Choose a new file name or an existing file.'
		],
		[
			'de',
			{
				code: 'flash_no_data',
				message: 'hex file holds no data records',
				values: { file: 'leer.hex', path: '/tmp/leer.hex' }
			},
			'"leer.hex" enthält keine Firmware: Die Datei hat keine Datensätze, nur ihr Ende. Das Modul blieb unberührt. Wählen Sie die HEX-Datei der Firmware.'
		],
		[
			'en',
			{
				code: 'config_name_too_long',
				message: 'io error on /c/x.json: File name too long (os error 36)',
				values: { name: 'Pumpe'.repeat(60), limit: '250' }
			},
			`The name "${'Pumpe'.repeat(8)}…" is too long to be stored: file names here hold at most 250 bytes (a letter such as ä takes two). Choose a shorter name.`
		],
		[
			'de',
			{
				code: 'module_name_not_storable',
				message: 'module name "a\\u{13}b" contains \'\\u{13}\', which the module cannot store',
				values: { character: '\u0013', code_point: 'U+0013', kind: 'control' }
			},
			'Das Modul kann das Steuerzeichen U+0013 nicht in seinem Namen speichern. Verwenden Sie Buchstaben, Ziffern, Leerzeichen und übliche Satzzeichen.'
		],
		[
			'en',
			{
				code: 'module_name_not_storable',
				message: 'module name "a–b" contains \'–\', which the module cannot store',
				values: { character: '–', code_point: 'U+2013', kind: 'character' }
			},
			'The module cannot store the character “–” (U+2013) in its name. Use letters, digits, spaces and common punctuation.'
		],
		[
			'en',
			open('in_use'),
			'/dev/ttyUSB0 is in use by another program. Close that program, then try again.'
		],
		[
			'de',
			open('in_use'),
			'/dev/ttyUSB0 wird von einem anderen Programm verwendet. Schließen Sie dieses Programm und versuchen Sie es dann erneut.'
		],
		[
			'en',
			{
				...open('in_use'),
				values: { ...open('in_use').values, holder: 'orlanctl', holder_pid: '4242' }
			},
			'/dev/ttyUSB0 is in use by orlanctl (process 4242). Close that program, then try again.'
		],
		[
			'de',
			{
				...open('in_use'),
				values: { ...open('in_use').values, holder: 'minicom', holder_pid: '77' }
			},
			'/dev/ttyUSB0 wird von minicom (Prozess 77) verwendet. Schließen Sie dieses Programm und versuchen Sie es dann erneut.'
		],
		[
			'en',
			open('no_permission'),
			'You have no permission to open /dev/ttyUSB0. Your user needs access to it, usually through the group that owns it; log in again once it has been given.'
		],
		[
			'en',
			open('not_a_tty'),
			'/dev/ttyUSB0 is not a serial port. Choose the port of the adapter the module is connected to.'
		],
		[
			'de',
			badLine('3', 'checksum'),
			'Zeile 3 der HEX-Datei hat eine falsche Prüfsumme. Prüfen Sie, ob Sie die richtige Datei gewählt haben. Es wurde nichts gesendet: Das Modul wurde nicht angesprochen und läuft weiter mit seiner Firmware.'
		],
		[
			'de',
			{
				code: 'flash_bad_response',
				message: 'unexpected response 0x15 on line 7',
				values: { byte: '0x15', line: '7' }
			},
			'Der Bootloader hat Zeile 7 der HEX-Datei abgelehnt (Antwort 0x15): Der Datensatz ist beschädigt oder nicht für dieses Modul bestimmt. Das Modul wartet in seinem Bootloader: Flashen Sie eine korrekte Datei, um das Update abzuschließen.'
		],
		[
			'en',
			{
				code: 'read_file_failed',
				message: 'could not read hex file: stream did not contain valid UTF-8',
				values: { detail: 'stream did not contain valid UTF-8' }
			},
			'The HEX file could not be read (stream did not contain valid UTF-8). Choose an Intel HEX text file. Nothing was sent: the module was not touched and still runs its firmware.'
		],
		// The store's refusal of the backup a flash makes first: nothing was sent.
		[
			'en',
			{
				code: 'store_full',
				message: 'io error on /c/backup.json: No space left on device (os error 28)',
				values: { detail: 'd', path: '/c/backup.json', step: 'backup' }
			},
			'The disk that holds the configuration folder is full, so the backup of the module’s settings could not be stored. Nothing was sent: the module was not touched and still runs its firmware. Free some space on it, then flash again.'
		],
		[
			'de',
			{
				code: 'internal',
				message: 'io error on /c/backup.json: Not a directory (os error 20)',
				values: {
					detail: 'io error on /c/backup.json: Not a directory (os error 20)',
					step: 'backup'
				}
			},
			'Die Sicherung der Moduleinstellungen konnte nicht im Konfigurationsordner gespeichert werden. Es wurde nichts gesendet: Das Modul wurde nicht angesprochen und läuft weiter mit seiner Firmware. Prüfen Sie Laufwerk und Berechtigungen des Ordners und starten Sie das Update dann erneut.'
		],
		// Other failures of the same codes keep their usual texts; the English message is never
		// looked into.
		['en', open('other'), 'Could not open /dev/ttyUSB0: whatever the system says'],
		[
			'en',
			{
				code: 'internal',
				message: 'io error on /x/a.cfg: expected 985 bytes, got 6',
				values: { detail: 'io error on /x/a.cfg: expected 985 bytes, got 6' }
			},
			'Internal error: io error on /x/a.cfg: expected 985 bytes, got 6'
		],
		// Records without the values an explanation needs.
		['en', { code: 'flash_bad_line', message: 'empty line 2' }, 'Invalid HEX line {line}.'],
		[
			'en',
			{ code: 'could_not_open', message: 'could not open port: gone' },
			'Could not open {port}: {detail}'
		]
	] as const)('%s: %j', (code, error, expected) => {
		const i18n = started(code);
		expect(i18n.translateError(error)).toBe(expected);
	});

	it('a cancelled flash says where it stopped; other failures read as usual', () => {
		const cancelled = { code: 'flash_cancelled', message: 'cancelled by user' };
		const en = started('en');
		expect(en.flashFailureText(cancelled, { current: 12, total: 40 })).toBe(
			'Firmware flash cancelled at line 12 of 40: the module waits in its bootloader; flash again to finish.'
		);
		expect(en.flashFailureText(cancelled, null)).toBe(
			'Firmware flash cancelled before the first line. If the bootloader had answered, the module waits in it: flash again to finish, or restart the module.'
		);
		expect(
			en.flashFailureText(
				{ code: 'flash_timeout', message: 'timeout', values: { line: '9' } },
				{ current: 8, total: 40 }
			)
		).toBe('Timeout waiting for bootloader response on line 9.');
		const de = started('de');
		expect(de.flashFailureText(cancelled, { current: 12, total: 40 })).toBe(
			'Firmware-Update in Zeile 12 von 40 abgebrochen: Das Modul wartet in seinem Bootloader; flashen Sie erneut, um das Update abzuschließen.'
		);
	});
});
