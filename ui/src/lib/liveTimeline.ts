// The timeline of the module's reports for the whole session: it records from the first time
// the module page asks for it, whichever page is open, and keeps recording while its drawing
// is paused or hidden.

import { inputs, onMaskReports, outputs } from './state';
import { recordReports, TimelineHistory } from './timeline';

export const liveTimeline = new TimelineHistory();

let recording = false;

/** Starts recording the reports into `liveTimeline`, once. */
export function startLiveTimeline(): TimelineHistory {
	if (!recording) {
		recording = true;
		recordReports(liveTimeline, { inputs, outputs }, onMaskReports);
	}
	return liveTimeline;
}
