// The message mechanism: the current language, loading of its catalogue, lookup with fallback,
// ICU placeholders and the display text of failures.
//
// createI18n builds one independent instance, so tests can run several with their own storage,
// preferred languages and catalogue loader; the app's instance lives in ./index.ts.

import { IntlMessageFormat } from 'intl-messageformat';
import { derived, get, writable, type Readable, type Writable } from 'svelte/store';
import { isWireError } from '../bridge';
import type { FlashProgress } from '../types';
import { flatten, type Catalogue, type KeyOf } from './catalogue';
import type en from './en';
import { explainError, explainFlashFailure, type Explanation } from './explain';

/** The languages of the interface, in the order the selector lists them. */
export const LANGUAGES = [
	{ code: 'en', label: 'English' },
	{ code: 'de', label: 'Deutsch' }
] as const;

export type Locale = (typeof LANGUAGES)[number]['code'];

/** Where a text missing from the current language comes from. */
export const FALLBACK_LOCALE: Locale = 'en';

/** Local-storage key of the chosen language. */
export const LOCALE_STORAGE_KEY = 'orlan-config.locale';

/** How long a later language switch may take before the loading screen shows. */
export const SLOW_LOAD_MS = 200;

export type MessageKey = KeyOf<typeof en>;
export type MessageValues = Record<string, string | number>;
export type Translate = (key: MessageKey, values?: MessageValues) => string;

/** The part of the web view's local storage used here. */
export interface LocaleStorage {
	getItem(key: string): string | null;
	setItem(key: string, value: string): void;
}

/** The part of `navigator` that says which languages the user prefers. */
export interface PreferredLanguages {
	readonly language?: string | null;
	readonly languages?: readonly string[];
}

export interface I18nEnvironment {
	storage?: LocaleStorage | null;
	navigator?: PreferredLanguages | null;
	/** The element whose `lang` follows the language (the document's root). */
	root?: { lang: string } | null;
}

export type CatalogueLoader = (code: Locale) => Promise<Catalogue>;

export function isLocale(value: unknown): value is Locale {
	return LANGUAGES.some((l) => l.code === value);
}

/**
 * The language to start with: the stored choice when it is a known code, else German when
 * the web view prefers any kind of German, else English.
 */
export function startingLocale(
	storage: LocaleStorage | null,
	preferred: PreferredLanguages | null
): Locale {
	let stored: string | null = null;
	try {
		stored = storage?.getItem(LOCALE_STORAGE_KEY) ?? null;
	} catch {
		// Storage that refuses access counts as empty.
	}
	if (isLocale(stored)) return stored;
	const language = preferred?.language || preferred?.languages?.[0] || '';
	return language.toLowerCase().startsWith('de') ? 'de' : 'en';
}

/**
 * Each catalogue is imported when its language is first needed. The app's single bundle holds
 * both, so the first texts are in after a microtask, not a request.
 */
const importCatalogue: CatalogueLoader = async (code) =>
	code === 'de' ? (await import('./de')).default : (await import('./en')).default;

export interface I18n {
	/** The chosen language; setting a known code switches every text. */
	locale: Writable<Locale>;
	/** True while the texts to show are not available yet (see `start`). */
	isLoading: Readable<boolean>;
	/** The text of a key in the language on screen, placeholders filled from `values`. */
	t: Readable<Translate>;
	/** Like `t`, read once: for code outside components. */
	format(key: string, values?: MessageValues): string;
	/** The display text of a failed call, with what to do where the user can put it right. */
	translateError(error: unknown): string;
	/** The display text of a failed flash, saying where a cancelled one stopped. */
	flashFailureText(error: unknown, progress: FlashProgress | null): string;
	/** Picks the starting language, loads its texts and follows `locale` from then on. */
	start(env?: I18nEnvironment): void;
}

export function createI18n({
	load = importCatalogue,
	slowLoadMs = SLOW_LOAD_MS
}: { load?: CatalogueLoader; slowLoadMs?: number } = {}): I18n {
	const tables = new Map<Locale, Map<string, string>>();
	const loads = new Map<Locale, Promise<void>>();
	const formatters = new Map<string, IntlMessageFormat>();

	const locale = writable<Locale>(FALLBACK_LOCALE);
	const isLoading = writable(true);
	/** The language whose texts are on screen; null until the first catalogue is in. */
	const shown = writable<Locale | null>(null);

	function loadOne(code: Locale): Promise<void> {
		let pending = loads.get(code);
		if (pending === undefined) {
			pending = load(code).then((catalogue) => {
				tables.set(code, flatten(catalogue));
			});
			// A failed load is tried again the next time the language is chosen.
			pending.catch(() => loads.delete(code));
			loads.set(code, pending);
		}
		return pending;
	}

	let slowTimer: ReturnType<typeof setTimeout> | undefined;
	function stopSlowTimer() {
		clearTimeout(slowTimer);
		slowTimer = undefined;
	}

	function show(code: Locale) {
		stopSlowTimer();
		if (tables.has(code) && tables.has(FALLBACK_LOCALE)) {
			shown.set(code);
			isLoading.set(false);
			return;
		}
		// The first texts always wait behind the loading screen; a later switch keeps the
		// previous texts on screen and only shows it when loading is slow.
		if (get(shown) !== null) slowTimer = setTimeout(() => isLoading.set(true), slowLoadMs);
		const settle = () => {
			if (get(locale) !== code) return;
			stopSlowTimer();
			shown.set(code);
			isLoading.set(false);
		};
		Promise.all([loadOne(code), loadOne(FALLBACK_LOCALE)]).then(settle, (error: unknown) => {
			// Whatever did load still serves; missing texts show as their keys.
			console.error(`could not load the "${code}" texts`, error);
			settle();
		});
	}

	function formatIn(code: Locale | null, key: string, values?: MessageValues): string {
		let lang = code;
		let text = code === null ? undefined : tables.get(code)?.get(key);
		if (text === undefined) {
			lang = FALLBACK_LOCALE;
			text = tables.get(FALLBACK_LOCALE)?.get(key);
		}
		if (text === undefined || lang === null) return key;
		if (values === undefined) return text;
		const id = `${lang}\u0000${key}`;
		try {
			let formatter = formatters.get(id);
			if (formatter === undefined) {
				formatter = new IntlMessageFormat(text, lang, undefined, { ignoreTag: true });
				formatters.set(id, formatter);
			}
			return String(formatter.format(values));
		} catch {
			// A missing value (or a text that doesn't parse) shows the text as stored.
			return text;
		}
	}

	const format = (key: string, values?: MessageValues) => formatIn(get(shown), key, values);

	/** The explanation's text, or null when the catalogues lack it. */
	function explained(explanation: Explanation | null): string | null {
		if (explanation === null) return null;
		const text = format(explanation.key, explanation.values);
		return text === explanation.key ? null : text;
	}

	function translateError(error: unknown): string {
		const explanation = explained(explainError(error));
		if (explanation !== null) return explanation;
		if (isWireError(error)) {
			const key = `errors.${error.code}`;
			const text = format(key, error.values ?? {});
			return text === key ? error.message : text;
		}
		if (typeof error === 'string') return error;
		if (error instanceof Error) return error.message;
		return String(error);
	}

	function flashFailureText(error: unknown, progress: FlashProgress | null): string {
		return explained(explainFlashFailure(error, progress)) ?? translateError(error);
	}

	let started = false;
	function start(env: I18nEnvironment = {}) {
		if (started) return;
		started = true;
		const storage = env.storage ?? null;
		locale.set(startingLocale(storage, env.navigator ?? null));
		let first = true;
		locale.subscribe((code) => {
			if (!isLocale(code)) return;
			if (env.root) env.root.lang = code;
			// Only a choice is remembered, not the language the web view suggested.
			if (!first) {
				try {
					storage?.setItem(LOCALE_STORAGE_KEY, code);
				} catch {
					// Not remembered; the choice still holds for this session.
				}
			}
			first = false;
			show(code);
		});
	}

	return {
		locale,
		isLoading: { subscribe: isLoading.subscribe },
		t: derived(
			shown,
			(code): Translate =>
				(key, values) =>
					formatIn(code, key, values)
		),
		format,
		translateError,
		flashFailureText,
		start
	};
}
