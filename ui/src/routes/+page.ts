// The start page is rendered ahead of time with its markup: its first screen is drawn
// before the script has started, which then takes that markup over.
export const ssr = true;
