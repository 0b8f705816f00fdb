// The one naming of the module's inputs and outputs, wherever the window shows one:
// the editors, the review, the live rows, the timeline, the protocol.

/** "I3": the module's input 3. */
export const inputName = (bit: number): string => `I${bit}`;

/** "¬I3": input 3, taken inverted. */
export const invertedInputName = (bit: number): string => `¬I${bit}`;

/** "O5": the module's output 5, which is also its channel 5. */
export const outputName = (index: number): string => `O${index}`;
