// What Ctrl+S writes: the write of the page on screen, offered by the page while it shows
// its write button, and run only while that button could be pressed.

export interface OfferedWrite {
	/** Whether the page's write button is usable now. */
	enabled: () => boolean;
	/** What pressing it does: the review of the write, then the write. */
	run: () => void;
}

let offered: OfferedWrite | null = null;

/** Offers `write` to Ctrl+S; the returned function withdraws it. */
export function offerWrite(write: OfferedWrite): () => void {
	offered = write;
	return () => {
		if (offered === write) offered = null;
	};
}

/** Runs the offered write if it is usable; false when there was none to run. */
export function runOfferedWrite(): boolean {
	if (offered === null || !offered.enabled()) return false;
	offered.run();
	return true;
}
