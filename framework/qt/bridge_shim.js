// The page's side of the bridge (framework/qt/bridge.cpp): runs in the page's main world before the
// page's own scripts and defines the page global with invoke and listen, nothing else. The bridge
// fills in its three placeholders: the app origin, the global's name, and Qt's qwebchannel.js on
// the line that names it, inside this function, so that Qt's script adds no global of its own.
/* global qt, QWebChannel */
(function () {
  'use strict';
  if (window.top !== window || window.location.origin !== '%ORIGIN%') return;
  if (Object.prototype.hasOwnProperty.call(window, '%GLOBAL%')) return;
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;

  // %QWEBCHANNEL%

  const prefix = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let seq = 0;
  const pending = new Map();
  const handlers = new Map();
  let endpoint = null;
  const queue = [];

  function settle(id, ok, json) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    let value;
    try {
      value = JSON.parse(json);
    } catch {
      value = json;
    }
    if (ok) call.resolve(value);
    else call.reject(value);
  }

  function deliver(name, payloadJson) {
    const set = handlers.get(name);
    if (!set) return;
    let payload;
    try {
      payload = JSON.parse(payloadJson);
    } catch {
      payload = null;
    }
    Array.from(set).forEach(function (handler) {
      try {
        handler({ event: name, payload: payload });
      } catch (e) {
        console.error(e);
      }
    });
  }

  const webChannel = new QWebChannel(qt.webChannelTransport, function (channel) {
    endpoint = channel.objects.zorvantBridge;
    endpoint.settled.connect(settle);
    endpoint.event.connect(deliver);
    // Before any call of this document: what an earlier document subscribed to ends here.
    endpoint.documentStarted();
    queue.splice(0).forEach(function (send) {
      send();
    });
  });
  // Call ids start apart from any earlier document's in this page, whose answers may still come.
  webChannel.execId = 1 + Math.floor(Math.random() * 0x40000000);
  // The transport outlives a reload: an answer to the previous document's request can still arrive
  // here, under an id this channel never used. It is not ours to handle.
  const handleResponse = webChannel.handleResponse;
  webChannel.handleResponse = function (message) {
    if (message && typeof webChannel.execCallbacks[message.id] === 'function') handleResponse(message);
  };

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      const binary = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      let body = 'null';
      if (!binary) {
        try {
          body = JSON.stringify(args === undefined ? {} : args);
        } catch (e) {
          reject(String(e));
          return;
        }
        if (body === undefined) body = 'null';
      }
      const id = prefix + ':' + ++seq;
      pending.set(id, { resolve: resolve, reject: reject });
      const send = function () {
        endpoint.invoke(id, String(command), body, binary);
      };
      if (endpoint) send();
      else queue.push(send);
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('handler must be a function');
    const name = String(event);
    const first = !handlers.has(name);
    const ready = first ? invoke('plugin:event|listen', { event: name }) : Promise.resolve(null);
    return ready.then(function () {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name).add(handler);
      return function unlisten() {
        const set = handlers.get(name);
        if (!set || !set.delete(handler) || set.size) return Promise.resolve(null);
        handlers.delete(name);
        return invoke('plugin:event|unlisten', { event: name });
      };
    });
  }

  Object.defineProperty(window, '%GLOBAL%', {
    value: Object.freeze({ invoke: invoke, listen: listen }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
