// A single-page app: every route gets its own entry document ("/channels" → channels.html) so
// that any of them can be opened directly. Only the start page renders its markup ahead of
// time (see +page.ts); the others start empty and are drawn by the script.
export const ssr = false;
export const prerender = true;
export const trailingSlash = 'never';
