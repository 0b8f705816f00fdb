// Test double of the shell's bridge.

import type { OrlanBridge } from '../bridge';
import type { Change, ConfigSide } from '../types';

/**
 * A coarse stand-in for the core's change list, enough for the flows around a write: one
 * "function" row per differing channel, one row per differing watchdog field, the name. The
 * core's own tests cover what differs and how.
 */
export function coarsePlan(current: ConfigSide, wanted: ConfigSide): Change[] {
	const out: Change[] = [];
	const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
	if (wanted.module_name != null && wanted.module_name !== current.module_name) {
		out.push({ field: 'name', from: current.module_name ?? null, to: wanted.module_name });
	}
	(wanted.channels ?? []).forEach((to, channel) => {
		const from = current.channels?.[channel] ?? null;
		if (to !== null && !same(from, to)) {
			out.push({ field: 'function', channel, from: from?.func ?? null, to: to.func });
		}
	});
	const [from, to] = [current.watchdog ?? null, wanted.watchdog ?? null];
	if (to !== null && from?.timeout_tenths !== to.timeout_tenths) {
		out.push({ field: 'timeout', from: from?.timeout_tenths ?? null, to: to.timeout_tenths });
	}
	if (to !== null && from?.outputs !== to.outputs) {
		out.push({ field: 'outputs', from: from?.outputs ?? null, to: to.outputs });
	}
	return out;
}

/** A stand-in for the shell's `window.__ORLAN__`: records calls, answers through `reply`. */
export class FakeShell implements OrlanBridge {
	calls: { cmd: string; args: object | undefined }[] = [];
	handlers = new Map<string, Set<(payload: unknown, time: number) => void>>();
	batchEnds = new Set<() => void>();
	reply: (cmd: string, args: object | undefined) => Promise<unknown> = () => Promise.resolve(null);
	/** How `plan_write` is answered, before `reply` is asked. */
	plan: ((current: ConfigSide, wanted: ConfigSide) => Change[]) | null = coarsePlan;

	invoke(cmd: string, args?: object): Promise<unknown> {
		this.calls.push({ cmd, args });
		if (cmd === 'plan_write' && this.plan !== null) {
			const { current, wanted } = args as { current: ConfigSide; wanted: ConfigSide };
			return Promise.resolve(this.plan(current, wanted));
		}
		// The core's check after a write answers what differs, as the plan from sent to reported.
		if (cmd === 'check_write' && this.plan !== null) {
			const { sent, reported } = args as { sent: ConfigSide; reported: ConfigSide | null };
			return Promise.resolve(reported === null ? [] : this.plan(sent, reported));
		}
		return this.reply(cmd, args);
	}

	listen(event: string, handler: (payload: unknown, time: number) => void): () => void {
		const set = this.handlers.get(event) ?? new Set();
		this.handlers.set(event, set);
		// Each subscription is its own entry, as the shell's are.
		const entry = (payload: unknown, time: number) => handler(payload, time);
		set.add(entry);
		return () => set.delete(entry);
	}

	onBatchEnd(handler: () => void): () => void {
		const entry = () => handler();
		this.batchEnds.add(entry);
		return () => this.batchEnds.delete(entry);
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

	/** Delivers one event as a batch of its own. */
	emit(event: string, payload: unknown, time = Date.now()): void {
		this.emitBatch([{ event, payload, time }]);
	}

	/** Delivers events that came together, in order, then ends the batch, as the shell does. */
	emitBatch(events: { event: string; payload: unknown; time: number }[]): void {
		for (const { event, payload, time } of events) {
			for (const h of [...(this.handlers.get(event) ?? [])]) h(payload, time);
		}
		for (const h of [...this.batchEnds]) h();
	}

	/** How many handlers are subscribed, over all events. */
	listenerCount(): number {
		let n = 0;
		for (const set of this.handlers.values()) n += set.size;
		return n;
	}
}
