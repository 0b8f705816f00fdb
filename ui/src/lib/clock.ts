// The time the interface's own timers run on: the notices' waits, the wait for an adapter and
// the page's hints. It is the system's, unless another clock is put in its place: unit tests
// and the end-to-end tests move a manual clock on instead of waiting for seconds to pass.

export type TimerId = number;

export interface Clock {
	setTimeout(run: () => void, ms: number): TimerId;
	setInterval(run: () => void, ms: number): TimerId;
	/** Clears a timeout or an interval, as the platform's clearTimeout does. */
	clearTimeout(id: TimerId | undefined): void;
}

export const systemClock: Clock = {
	setTimeout: (run, ms) => globalThis.setTimeout(run, ms) as unknown as TimerId,
	setInterval: (run, ms) => globalThis.setInterval(run, ms) as unknown as TimerId,
	clearTimeout: (id) => globalThis.clearTimeout(id)
};

interface Pending {
	due: number;
	run: () => void;
	/** The period of an interval; undefined for a timeout. */
	every?: number;
}

/** A clock that stands still until `advance` moves it on, running what falls due in order. */
export class ManualClock implements Clock {
	/** Milliseconds since the clock was made. */
	now = 0;
	private timers = new Map<TimerId, Pending>();
	private nextId = 1;

	setTimeout(run: () => void, ms: number): TimerId {
		const id = this.nextId++;
		this.timers.set(id, { due: this.now + Math.max(0, ms), run });
		return id;
	}

	setInterval(run: () => void, ms: number): TimerId {
		const id = this.nextId++;
		// An interval of 0 would never let the clock move on.
		const every = Math.max(1, ms);
		this.timers.set(id, { due: this.now + every, run, every });
		return id;
	}

	clearTimeout(id: TimerId | undefined): void {
		if (id !== undefined) this.timers.delete(id);
	}

	/** How many timers wait. */
	get pending(): number {
		return this.timers.size;
	}

	/**
	 * Moves the clock on by `ms`, running each timer that falls due on the way at its own time
	 * (earliest first, then in the order they were set), also those that the timers set.
	 */
	advance(ms: number): void {
		const end = this.now + Math.max(0, ms);
		for (;;) {
			let nextId: TimerId | undefined;
			let next: Pending | undefined;
			for (const [id, timer] of this.timers) {
				if (timer.due <= end && (next === undefined || timer.due < next.due)) {
					nextId = id;
					next = timer;
				}
			}
			if (nextId === undefined || next === undefined) break;
			this.now = next.due;
			if (next.every === undefined) this.timers.delete(nextId);
			else next.due += next.every;
			next.run();
		}
		this.now = end;
	}
}

let current: Clock = systemClock;

/** Puts `next` in place of the clock the timers run on; returns the one it replaced. */
export function useClock(next: Clock): Clock {
	const previous = current;
	current = next;
	return previous;
}

/** A timer of the interface's, with the clock it was set on. */
export interface Timer {
	readonly on: Clock;
	readonly id: TimerId;
}

/**
 * The interface's timers: each one is set on the clock in place at that moment, and cleared
 * on the same clock, also when another has been put in place meanwhile.
 */
export const clock = {
	setTimeout(run: () => void, ms: number): Timer {
		const on = current;
		return { on, id: on.setTimeout(run, ms) };
	},
	setInterval(run: () => void, ms: number): Timer {
		const on = current;
		return { on, id: on.setInterval(run, ms) };
	},
	clear(timer: Timer | undefined): void {
		timer?.on.clearTimeout(timer.id);
	}
};

/** Local-storage key that makes the web view run its timers on a manual clock. */
export const MANUAL_CLOCK_KEY = 'orlan-config.manual-clock';

/**
 * In an end-to-end run that asked for it (the flag in local storage, set before the page is
 * loaded), puts a manual clock in place and hands it to the test driver as
 * `window.__ORLAN_CLOCK__`, so that a check that nothing happens in the next seconds moves the
 * clock on instead of waiting. Without the flag the system clock stays.
 */
export function useManualClockIfAsked(scope: {
	localStorage?: Pick<Storage, 'getItem'>;
	__ORLAN_CLOCK__?: ManualClock;
}): void {
	let asked = false;
	try {
		asked = scope.localStorage?.getItem(MANUAL_CLOCK_KEY) === '1';
	} catch {
		// Storage that refuses access asks for nothing.
	}
	if (!asked) return;
	const manual = new ManualClock();
	useClock(manual);
	scope.__ORLAN_CLOCK__ = manual;
}
