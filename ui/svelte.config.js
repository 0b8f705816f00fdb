import { readFileSync } from 'node:fs';
import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

const { version } = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8'));

/** @type {import('@sveltejs/kit').Config} */
const config = {
	preprocess: vitePreprocess(),
	kit: {
		// Static files only: the executable embeds build/ and serves it over orlan://app/.
		// Every route gets its own entry document (build/channels.html for "/channels"),
		// anything else gets build/404.html, which boots the same single-page app.
		adapter: adapter({
			pages: 'build',
			assets: 'build',
			fallback: '404.html',
			precompress: false,
			strict: true
		}),
		paths: {
			// Entry documents load their scripts and styles from "/_app/...", whatever their depth.
			relative: false
		},
		output: {
			// One script and one style sheet: the window's first texts wait on no chain of
			// module requests.
			bundleStrategy: 'single'
		},
		prerender: {
			// Every route, and the start page once more in German (see src/lib/routes.ts).
			entries: ['*', '/index.de']
		},
		// A fixed version keeps builds reproducible (the default is the build time).
		version: { name: version },
		csp: {
			// Hashes, not nonces: the documents are static, so the hash of the one inline
			// bootstrap script goes into a <meta http-equiv="content-security-policy">.
			mode: 'hash',
			directives: {
				'default-src': ['none'],
				'script-src': ['self'],
				'style-src': ['self'],
				'img-src': ['self', 'data:'],
				'font-src': ['self'],
				'connect-src': ['self'],
				'base-uri': ['none'],
				'form-action': ['none'],
				'object-src': ['none']
			}
		}
	}
};

export default config;
