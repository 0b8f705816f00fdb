import type { Handle } from '@sveltejs/kit';
import { createI18n } from '$lib/messages/i18n';
import { titleKey } from '$lib/navigation';
import { documentLocale } from '$lib/routes';
import { prepareStartDocument } from '$lib/server/startDocument';

/** The start documents' titles; the page's own instance renders their markup. */
const texts = createI18n();

// The start page is rendered ahead of time, once per language (see $lib/routes), and made
// ready to be drawn before its script runs.
export const handle: Handle = ({ event, resolve }) => {
	if (event.route.id !== '/') return resolve(event);
	const lang = documentLocale(event.url.pathname);
	texts.renderIn(lang);
	const appTitle = texts.format('app.title');
	const pageTitle = `${texts.format(titleKey('/'))} · ${appTitle}`;
	return resolve(event, {
		transformPageChunk: ({ html, done }) =>
			done ? prepareStartDocument(html, { lang, appTitle, pageTitle }) : html
	});
};
