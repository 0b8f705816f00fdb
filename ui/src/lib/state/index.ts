// The interface's state: stores, edit operations and the event subscription.

export * from './stores';
export { droppedEdits, keptEdits, type KeptFor } from './kept';
export { channelsEqual, copyChannel, copyWatchdog, watchdogsEqual } from './records';
export {
	NO_ANSWER_MS,
	WAIT_FOR_ADAPTER_MS,
	adapterWait,
	answeredPort,
	bootloaderCheck,
	clearConnectionNotices,
	connectionLost,
	expectDisconnect,
	inBootloader,
	noAnswer,
	portDiagnosis,
	reconnected,
	silentModule,
	stopWaiting,
	waitForAdapter,
	watchForAnswer,
	type AdapterWait,
	type BootloaderCheck
} from './notices';
export { applyCoreMessage, subscribeToCore, type CoreMessage } from './core';
export { isWireError } from '../bridge';
export { pagesOf, type Replay } from './history';
export {
	endTyping,
	historyShortcut,
	historyStatus,
	keepsOwnUndo,
	redoEdit,
	replays,
	undoEdit
} from './undo';
