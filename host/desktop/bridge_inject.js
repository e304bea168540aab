// Injected by the desktop host into the top frame of its own pages before any page script runs.
// Its presence tells the interface that it runs in desktop mode. The interface sends requests
// with send(text) and
// sets receive(text) to get replies and events; messages that arrive before receive is set are
// kept and handed over once it is. Only the top frame gets this script: every message carries
// the per-run frame secret the host writes in place of the placeholder, and the host drops
// messages without it (those of any other frame).
(function () {
  "use strict";
  var secret = "__PENLORE_FRAME_SECRET__";
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.penlore;
  var pending = [];
  var receiver = null;
  var bridge = {
    desktop: true,
    send: function (text) {
      handler.postMessage(secret + (typeof text === "string" ? text : JSON.stringify(text)));
    },
    deliver: function (text) {
      if (receiver) {
        receiver(text);
      } else {
        pending.push(text);
      }
    },
  };
  Object.defineProperty(bridge, "receive", {
    get: function () { return receiver; },
    set: function (fn) {
      receiver = typeof fn === "function" ? fn : null;
      while (receiver && pending.length) receiver(pending.shift());
    },
  });
  Object.defineProperty(window, "__penloreBridge", { value: bridge, writable: false, configurable: false });
})();
