// Test double of the shell's bridge.

import type { OrlanBridge } from '../bridge';

/** A stand-in for the shell's `window.__ORLAN__`: records calls, answers through `reply`. */
export class FakeShell implements OrlanBridge {
	calls: { cmd: string; args: object | undefined }[] = [];
	handlers = new Map<string, Set<(payload: unknown) => void>>();
	reply: (cmd: string, args: object | undefined) => Promise<unknown> = () => Promise.resolve(null);

	invoke(cmd: string, args?: object): Promise<unknown> {
		this.calls.push({ cmd, args });
		return this.reply(cmd, args);
	}

	listen(event: string, handler: (payload: unknown) => void): () => void {
		const set = this.handlers.get(event) ?? new Set();
		this.handlers.set(event, set);
		// Each subscription is its own entry, as the shell's are.
		const entry = (payload: unknown) => handler(payload);
		set.add(entry);
		return () => set.delete(entry);
	}

	/** What the page told the shell about closing the window, in order. */
	closeGuards: boolean[] = [];
	/** How often the page closed the window. */
	closed = 0;

	guardClose(on: boolean): Promise<unknown> {
		this.closeGuards.push(on);
		return Promise.resolve(null);
	}

	closeWindow(): Promise<unknown> {
		this.closed += 1;
		return Promise.resolve(null);
	}

	emit(event: string, payload: unknown): void {
		for (const h of this.handlers.get(event) ?? []) h(payload);
	}

	/** How many handlers are subscribed, over all events. */
	listenerCount(): number {
		let n = 0;
		for (const set of this.handlers.values()) n += set.size;
		return n;
	}
}
