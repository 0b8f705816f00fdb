// Injected into the app's own page before any of its scripts run. It is the
// page's only way to the core: command calls and the event channel.
(() => {
  "use strict";
  if (window.__ORLAN__) return;
  const handler = window.webkit.messageHandlers.orlan;
  const listeners = new Map();

  // Messages travel as JSON text: a value that cannot be posted would
  // otherwise leave the call hanging for ever.
  const post = (message) => handler.postMessage(JSON.stringify(message));

  async function invoke(cmd, args = {}) {
    const reply = JSON.parse(await post({ kind: "invoke", cmd, args }));
    if (Object.prototype.hasOwnProperty.call(reply, "err")) throw reply.err;
    return reply.ok;
  }

  const batchEnds = new Set();

  // The shell sends only the events that have listeners here.
  const tellListened = () => post({ kind: "listen", events: [...listeners.keys()] });

  function deliver(event, payload, time) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const h of [...handlers]) {
      try {
        h(payload, time);
      } catch (error) {
        console.error(`listener for ${event} failed`, error);
      }
    }
  }

  function listen(event, handler) {
    let handlers = listeners.get(event);
    if (!handlers) {
      listeners.set(event, (handlers = new Set()));
      tellListened();
    }
    const entry = (payload, time) => handler(payload, time);
    handlers.add(entry);
    return () => {
      if (!handlers.delete(entry) || handlers.size > 0) return;
      if (listeners.get(event) !== handlers) return;
      listeners.delete(event);
      tellListened();
    };
  }

  // Called once after each batch's events have all been delivered.
  function onBatchEnd(handler) {
    const entry = () => handler();
    batchEnds.add(entry);
    return () => {
      batchEnds.delete(entry);
    };
  }

  // Delivers {event, payload, time} entries in order, then ends the batch.
  function deliverAll(entries) {
    for (const { event, payload, time } of entries) deliver(event, payload, time);
    for (const h of [...batchEnds]) {
      try {
        h();
      } catch (error) {
        console.error("batch end listener failed", error);
      }
    }
  }

  // Whether closing the window has to ask the page first, and closing it
  // once the user agreed.
  const guardClose = (on) => post({ kind: "close-guard", on: Boolean(on) });
  const closeWindow = () => post({ kind: "close" });
  // The native dialogs follow the page's language.
  const language = (tag) => post({ kind: "language", tag: String(tag) });
  // The file name the next print offers.
  const printName = (name) => post({ kind: "print-name", name: String(name) });

  // Called by the shell with a JSON array of {event, payload, time}, in order; `time` is when
  // the shell had the event, in milliseconds since the epoch.
  function receive(batch) {
    deliverAll(JSON.parse(batch));
  }

  // An event of the page's own, as a batch of one.
  const emit = (event, payload) => deliverAll([{ event, payload, time: Date.now() }]);

  Object.defineProperty(window, "__ORLAN__", {
    value: Object.freeze({
      invoke,
      listen,
      onBatchEnd,
      emit,
      receive,
      guardClose,
      closeWindow,
      language,
      printName,
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
  post({ kind: "ready" });
})();
