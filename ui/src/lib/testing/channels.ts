// Channel records for tests.

import type { Channel, Time } from '../types';

export const ms = (value: number): Time => ({ value, base: 'ms' });
export const s = (value: number): Time => ({ value, base: 's' });

/** A direct channel on no inputs with zero times, with `fields` in place of those. */
export function channel(fields: Partial<Channel> = {}): Channel {
	return { func: 'direct', inputs: 0, negate: 0, t1: ms(0), t2: ms(0), ...fields };
}

/** A blinking channel whose times differ in value and base. */
export const blink = channel({ func: 'blink', inputs: 3, t1: ms(5), t2: s(2) });
