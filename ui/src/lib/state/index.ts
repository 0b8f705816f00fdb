// The interface's state: stores, edit operations and the event subscription.

export * from './stores';
export { channelsEqual, copyChannel, copyWatchdog, watchdogsEqual } from './records';
export {
	NO_ANSWER_MS,
	clearConnectionNotices,
	connectionLost,
	expectDisconnect,
	noAnswer,
	watchForAnswer
} from './notices';
export { applyCoreMessage, subscribeToCore, type CoreMessage } from './core';
export { isWireError } from '../bridge';
