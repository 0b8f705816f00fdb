// The message mechanism: the current language, lookup with fallback, ICU placeholders and the
// display text of failures.
//
// createI18n builds one independent instance, so tests can run several with their own storage,
// preferred languages and catalogues; the app's instance lives in ./index.ts.

import { IntlMessageFormat } from 'intl-messageformat';
import { derived, get, writable, type Readable, type Writable } from 'svelte/store';
import { isWireError } from '../bridge';
import type { FlashProgress } from '../types';
import { flatten, type Catalogue, type KeyOf } from './catalogue';
import de from './de';
import en from './en';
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

/** Both catalogues are in the app's one bundle: every text is there from the first frame. */
const CATALOGUES: Record<Locale, Catalogue> = { en, de };

export interface I18n {
	/** The chosen language; setting a known code switches every text. */
	locale: Writable<Locale>;
	/** The text of a key in the language on screen, placeholders filled from `values`. */
	t: Readable<Translate>;
	/** Like `t`, read once: for code outside components. */
	format(key: string, values?: MessageValues): string;
	/** The display text of a failed call, with what to do where the user can put it right. */
	translateError(error: unknown): string;
	/** The display text of a failed flash, saying where a cancelled one stopped. */
	flashFailureText(error: unknown, progress: FlashProgress | null): string;
	/** Picks the starting language and follows `locale` from then on. */
	start(env?: I18nEnvironment): void;
	/**
	 * Shows the texts in `code` without storing anything: for rendering a document ahead of
	 * time, where each document has its own language and no storage exists.
	 */
	renderIn(code: Locale): void;
}

export function createI18n(catalogues: Partial<Record<Locale, Catalogue>> = CATALOGUES): I18n {
	const tables = new Map<Locale, Map<string, string>>();
	for (const { code } of LANGUAGES) {
		const catalogue = catalogues[code];
		if (catalogue !== undefined) tables.set(code, flatten(catalogue));
	}
	const formatters = new Map<string, IntlMessageFormat>();

	const locale = writable<Locale>(FALLBACK_LOCALE);
	/** The language whose texts are on screen: the last known code `locale` was set to. */
	const shown = writable<Locale>(FALLBACK_LOCALE);

	function formatIn(code: Locale, key: string, values?: MessageValues): string {
		let lang = code;
		let text = tables.get(code)?.get(key);
		if (text === undefined) {
			lang = FALLBACK_LOCALE;
			text = tables.get(FALLBACK_LOCALE)?.get(key);
		}
		if (text === undefined) return key;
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
			shown.set(code);
		});
	}

	function renderIn(code: Locale) {
		locale.set(code);
		shown.set(code);
	}

	return {
		locale,
		t: derived(
			shown,
			(code): Translate =>
				(key, values) =>
					formatIn(code, key, values)
		),
		format,
		translateError,
		flashFailureText,
		start,
		renderIn
	};
}
