// The browser side of the web back-end (linked with --pre-js, first of
// four): the state the others share, keys and focus from the document, and
// the queue of DOM events the message loop takes. web_canvas.js (windows),
// web_dialog.js (message boxes) and web_sound.js (Web Audio) add to the
// GlintWeb object. The C++ side reaches it through the EM_JS functions of
// src/platform/web/*.cpp; everything runs on the page's one thread, between
// the player's waits.
var GlintWeb = (function () {
  'use strict';

  // Virtual keys of the DOM key names (letters and digits are handled apart).
  var kKeys = {
    Backspace: 0x08, Tab: 0x09, Enter: 0x0d, Shift: 0x10, Control: 0x11, Alt: 0x12,
    Escape: 0x1b, ' ': 0x20, PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24,
    ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, Insert: 0x2d,
    Delete: 0x2e,
  };
  // Event kinds as the C++ side reads them (web_events.h).
  var kEvKey = 1, kEvMouse = 2, kEvLeave = 3, kEvFocus = 4;

  var state = {
    stage: null,          // the element that holds the window canvases
    windows: new Map(),   // handle -> {canvas, ctx, w, h, fullScreen}
    events: [],           // queued DOM events, oldest first
    wake: null,           // resolves the player's message wait
    pointer: { handle: 0, x: 0, y: 0, inside: false },
    buttons: 0,
    audio: null,          // the AudioContext, made on the start click
    streams: new Map(),
    nextStream: 1,
    test: null,           // test hooks (Module.glintTest), or null
    // Pictures put on a canvas, those the browser painted, and those
    // replaced by a newer one before a paint came (dropped).
    perf: { presents: 0, shown: 0, dropped: 0, unpainted: false, rates: [] },
  };

  function virtualKey(e) {
    if (e.code && /^Key[A-Z]$/.test(e.code)) return e.code.charCodeAt(3);
    if (e.code && /^Digit[0-9]$/.test(e.code)) return e.code.charCodeAt(5);
    if (/^F([1-9]|1[0-2])$/.test(e.key)) return 0x70 + parseInt(e.key.slice(1), 10) - 1;
    if (e.key.length === 1) {
      var c = e.key.toUpperCase().charCodeAt(0);
      if ((c >= 0x41 && c <= 0x5a) || (c >= 0x30 && c <= 0x39)) return c;
    }
    return kKeys[e.key] || 0;
  }

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
           (state.buttons & 1 ? 8 : 0) | (state.buttons & 2 ? 16 : 0);
  }

  function newestHandle() {
    var last = 0;
    state.windows.forEach(function (w, handle) { last = handle; });
    return last;
  }

  function post(ev) {
    state.events.push(ev);
    if (state.wake) { var wake = state.wake; state.wake = null; wake(1); }
  }

  var keysDown = new Set();  // keys whose key-down went to the player

  function onKey(e, down) {
    var handle = newestHandle();
    // Keys typed into a message box belong to the box.
    if (!handle || document.querySelector('dialog.glint-box[open]')) return;
    var vk = virtualKey(e);
    if (down) keysDown.add(e.code);
    else if (!keysDown.delete(e.code)) return;  // its key-down went elsewhere
    // A printable character the key types (Unicode code point), else 0.
    var ch = (down && e.key.length === 1 && !e.ctrlKey) ? e.key.codePointAt(0) : 0;
    if (!vk && !ch) return;
    e.preventDefault();
    post({ kind: kEvKey, handle: handle, down: down ? 1 : 0, vk: vk, ch: ch, mods: modifiers(e) });
  }

  function init(stage) {
    state.stage = stage;
    document.addEventListener('keydown', function (e) { onKey(e, true); });
    document.addEventListener('keyup', function (e) { onKey(e, false); });
    // A button let go outside the canvas is up all the same.
    document.addEventListener('mouseup', function (e) { state.buttons &= ~(e.button === 2 ? 2 : 1); });
    window.addEventListener('focus', function () { post({ kind: kEvFocus, handle: newestHandle(), on: 1 }); });
    window.addEventListener('blur', function () { post({ kind: kEvFocus, handle: newestHandle(), on: 0 }); });
  }

  function nextEvent() { return state.events.shift() || null; }

  // Resolves 1 when an event is waiting, 0 after `ms` milliseconds.
  function waitEvent(ms) {
    if (state.events.length) return Promise.resolve(1);
    return new Promise(function (resolve) {
      var timer = setTimeout(function () { state.wake = null; resolve(0); }, ms);
      state.wake = function (v) { clearTimeout(timer); resolve(v); };
    });
  }

  return {
    state: state, init: init, post: post, modifiers: modifiers, newestHandle: newestHandle,
    nextEvent: nextEvent, waitEvent: waitEvent,
    kinds: { key: kEvKey, mouse: kEvMouse, leave: kEvLeave, focus: kEvFocus },
  };
})();
Module['GlintWeb'] = GlintWeb;
