// Names of the page's fields as the page labels them, for saying which fields hold back a
// write. They are read from the page: its labels are what the person sees.

/**
 * The name of each field in `ids`: its label, after the title of the card it stands in
 * ("Output 2 · Pause (t2)"). A field that is not on the page is left out.
 */
export function fieldNames(page: Document, ids: readonly string[]): string[] {
	return ids.flatMap((id) => {
		const field = page.getElementById(id);
		if (field === null) return [];
		const label = page.querySelector(`label[for="${CSS.escape(id)}"]`);
		const own = (label?.textContent ?? field.getAttribute('aria-label') ?? id).trim();
		const card = field.closest('section')?.querySelector('[data-testid$="-title"]');
		const group = card?.textContent?.trim();
		return [group ? `${group} · ${own}` : own];
	});
}
