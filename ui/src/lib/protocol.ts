// Text forms of the printable protocol: a channel's inputs and times, the outputs each input
// drives, and the watchdog.

import { inputsWords } from './changes';
import type { Translate } from './messages';
import { shownValue } from './time';
import { CHANNEL_COUNT, type Channel, type ChannelReading, type Watchdog } from './types';
import { outputName } from './ioNames';

const bits = (mask: number) =>
	Array.from({ length: CHANNEL_COUNT }, (_, i) => i).filter((i) => (mask >> i) & 1);

/**
 * "I0, ¬I3": the inputs that drive a channel as the core reads them, negated ones marked, and
 * the negate bits without their input named as without effect; "—" for none.
 */
export function inputsText(reading: ChannelReading, t: Translate): string {
	return inputsWords(reading.inputs, t, '—');
}

/** "500 ms", "2 min": a time as the user enters it; "—" when the function doesn't use it. */
export function timeText(channel: Channel, reading: ChannelReading, which: 't1' | 't2'): string {
	if (!reading.times_used[which]) return '—';
	const time = channel[which];
	return `${shownValue(time)} ${time.base}`;
}

/**
 * "O2", "O5": the outputs whose channel listens to `input` (plain or negated), in channel
 * order; channels without a reading are skipped.
 */
export function outputsDrivenBy(
	readings: readonly (ChannelReading | null)[],
	input: number
): string[] {
	return readings.flatMap((r, index) =>
		r !== null && ((r.inputs.plain | r.inputs.negated) >> input) & 1 ? [outputName(index)] : []
	);
}

/** "1.5 s", or `disabled` when the time-out is off. */
export function watchdogTimeoutText(watchdog: Watchdog, disabled: string): string {
	return watchdog.timeout_tenths > 0 ? `${watchdog.timeout_tenths / 10} s` : disabled;
}

/** "O0, O3": the outputs the watchdog switches on; "—" for none. */
export function watchdogOutputsText(watchdog: Watchdog): string {
	const items = bits(watchdog.outputs).map(outputName);
	return items.length === 0 ? '—' : items.join(', ');
}

/** When the report was made, as date and time in the conventions of the interface's language. */
export function generatedText(when: Date, locale: string): string {
	return when.toLocaleString(locale, { dateStyle: 'medium', timeStyle: 'short' });
}
