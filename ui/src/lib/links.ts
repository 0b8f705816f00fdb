// Addresses of the maker's pages that the module page links to. Change them here only.

import type { Locale } from './messages';

/** Home of the module family on the maker's documentation site; the same in every language. */
export const DOCS_URL = 'https://docs.orlan-automation.example/modules/';

/** The maker's web site, without a trailing slash. */
export const SITE_URL = 'https://www.orlan-automation.example';

/** Path of the support page below the language part of the site's addresses. */
export const SUPPORT_PATH = 'support';

/** The support page in the interface's language: "<site>/<locale>/support". */
export function supportUrl(locale: Locale): string {
	return `${SITE_URL}/${locale}/${SUPPORT_PATH}`;
}
