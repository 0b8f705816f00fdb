// Catalogue shapes and lookup tables.

/** A tree of namespaces whose leaves are ICU MessageFormat texts. */
export interface Catalogue {
	[key: string]: string | Catalogue;
}

/** The shape of a translation of catalogue `T`: any subset of its keys, and no others. */
export type Translation<T> = {
	[K in keyof T]?: T[K] extends string ? string : Translation<T[K]>;
};

/** Every dotted key of catalogue `T` ("nav.module", "channels.func.blink"). */
export type KeyOf<T, Prefix extends string = ''> = {
	[K in keyof T & string]: T[K] extends string ? `${Prefix}${K}` : KeyOf<T[K], `${Prefix}${K}.`>;
}[keyof T & string];

/** The catalogue's texts by dotted key. */
export function flatten(catalogue: Catalogue, prefix = ''): Map<string, string> {
	const table = new Map<string, string>();
	for (const [name, entry] of Object.entries(catalogue)) {
		const key = prefix + name;
		if (typeof entry === 'string') table.set(key, entry);
		else for (const [k, v] of flatten(entry, key + '.')) table.set(k, v);
	}
	return table;
}
