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

  function deliver(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const h of [...handlers]) {
      try {
        h(payload);
      } catch (error) {
        console.error(`listener for ${event} failed`, error);
      }
    }
  }

  function listen(event, handler) {
    let handlers = listeners.get(event);
    if (!handlers) listeners.set(event, (handlers = new Set()));
    const entry = (payload) => handler(payload);
    handlers.add(entry);
    return () => {
      handlers.delete(entry);
    };
  }

  // Whether closing the window has to ask the page first, and closing it
  // once the user agreed.
  const guardClose = (on) => post({ kind: "close-guard", on: Boolean(on) });
  const closeWindow = () => post({ kind: "close" });
  // The native dialogs follow the page's language.
  const language = (tag) => post({ kind: "language", tag: String(tag) });
  // The file name the next print offers.
  const printName = (name) => post({ kind: "print-name", name: String(name) });

  // Called by the shell with a JSON array of {event, payload}, in order.
  function receive(batch) {
    for (const { event, payload } of JSON.parse(batch)) deliver(event, payload);
  }

  Object.defineProperty(window, "__ORLAN__", {
    value: Object.freeze({
      invoke,
      listen,
      emit: deliver,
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
