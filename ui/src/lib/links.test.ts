import { describe, expect, it } from 'vitest';
import { supportUrl } from './links';

describe('supportUrl', () => {
	it.each([
		['en', 'https://www.orlan-automation.example/en/support'],
		['de', 'https://www.orlan-automation.example/de/support']
	] as const)('opens the support page in %s', (locale, url) => {
		expect(supportUrl(locale)).toBe(url);
	});
});
