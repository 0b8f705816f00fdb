// A single-page app: nothing renders ahead of time, but every route still gets its own entry
// document ("/channels" → channels.html) so that any of them can be opened directly.
export const ssr = false;
export const prerender = true;
export const trailingSlash = 'never';
