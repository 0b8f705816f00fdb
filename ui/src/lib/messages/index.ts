// The interface's texts: `$t('nav.module')` in components, `translateError` for failures.

import { derived } from 'svelte/store';
import { createI18n, type I18nEnvironment, type LocaleStorage } from './i18n';

export {
	LANGUAGES,
	LOCALE_STORAGE_KEY,
	type Locale,
	type MessageKey,
	type MessageValues,
	type Translate
} from './i18n';

const messages = createI18n();

export const { locale, t, format, translateError, flashFailureText, renderIn } = messages;

/**
 * `$phraseError(error)` in a component: the failure in the interface's language, put into words
 * again whenever the language changes (as `$t` is).
 */
export const phraseError = derived(locale, () => (error: unknown) => translateError(error));

function browserStorage(): LocaleStorage | null {
	try {
		return globalThis.localStorage ?? null;
	} catch {
		return null;
	}
}

/** Starts the texts once, in the web view: stored choice or preferred language. */
export function startMessages(
	env: I18nEnvironment = {
		storage: browserStorage(),
		navigator: globalThis.navigator ?? null,
		root: globalThis.document?.documentElement ?? null
	}
): void {
	messages.start(env);
}
