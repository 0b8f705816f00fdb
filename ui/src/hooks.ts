import type { Reroute } from '@sveltejs/kit';
import { entryDocumentRoute } from '$lib/routes';

export const reroute: Reroute = ({ url }) => entryDocumentRoute(url.pathname);
