// The browser side of the web back-end (linked with --pre-js): canvases for
// windows, DOM events queued for the message loop, HTML dialogs for message
// boxes and Web Audio streams. The C++ side reaches it through the EM_JS
// functions of src/platform/web/*.cpp; everything here runs on the page's
// one thread, between the player's waits.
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
  var kEvKey = 1, kEvMouse = 2, kEvLeave = 3, kEvFocus = 4, kEvClose = 5;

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

  // Client coordinates of a mouse event: the canvas may be scaled by CSS.
  function clientPoint(win, e) {
    var r = win.canvas.getBoundingClientRect();
    var x = Math.floor((e.clientX - r.left) * win.w / r.width);
    var y = Math.floor((e.clientY - r.top) * win.h / r.height);
    return { x: x, y: y };
  }

  function attachMouse(handle, win) {
    var c = win.canvas;
    function mouse(type) {
      return function (e) {
        var p = clientPoint(win, e);
        if (type === 'down') state.buttons |= (e.button === 2 ? 2 : 1);
        if (type === 'up') state.buttons &= ~(e.button === 2 ? 2 : 1);
        state.pointer = { handle: handle, x: p.x, y: p.y, inside: true };
        e.preventDefault();
        post({ kind: kEvMouse, handle: handle, what: type, button: e.button === 2 ? 2 : 1,
               x: p.x, y: p.y, mods: modifiers(e) });
      };
    }
    c.addEventListener('mousemove', mouse('move'));
    c.addEventListener('mousedown', mouse('down'));
    c.addEventListener('mouseup', mouse('up'));
    c.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    c.addEventListener('mouseleave', function () {
      state.pointer.inside = false;
      post({ kind: kEvLeave, handle: handle });
    });
  }

  function init(stage) {
    state.stage = stage;
    document.addEventListener('keydown', function (e) { onKey(e, true); });
    document.addEventListener('keyup', function (e) { onKey(e, false); });
    window.addEventListener('focus', function () { post({ kind: kEvFocus, handle: newestHandle(), on: 1 }); });
    window.addEventListener('blur', function () { post({ kind: kEvFocus, handle: newestHandle(), on: 0 }); });
  }

  // ---- windows ----
  function layout() {
    var handle = newestHandle();
    state.windows.forEach(function (w, h) { w.canvas.style.display = h === handle ? '' : 'none'; });
    var win = state.windows.get(handle);
    if (!win || !state.stage) return;
    // The largest whole multiple of the picture that fits the stage keeps
    // every pixel the same size (palette colours stay exact; no smoothing).
    var avail = state.stage.getBoundingClientRect();
    var scale = Math.max(1, Math.floor(Math.min(avail.width / win.w, avail.height / win.h)));
    win.canvas.style.width = (win.w * scale) + 'px';
    win.canvas.style.height = (win.h * scale) + 'px';
  }

  function createWindow(handle, w, h, title, fullScreen) {
    var canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    canvas.className = 'glint-window';
    canvas.tabIndex = 0;
    var win = { canvas: canvas, ctx: canvas.getContext('2d'), w: w, h: h, fullScreen: fullScreen };
    state.windows.set(handle, win);
    attachMouse(handle, win);
    if (state.stage) state.stage.appendChild(canvas);
    if (title) document.title = title;
    layout();
    if (fullScreen && state.stage && state.stage.requestFullscreen)
      state.stage.requestFullscreen().catch(function () {});  // needs a recent click
    return 1;
  }

  function destroyWindow(handle) {
    var win = state.windows.get(handle);
    if (!win) return;
    if (state.test) state.test.snapshots.push(readCanvas(win));
    win.canvas.remove();
    state.windows.delete(handle);
    state.events = state.events.filter(function (e) { return e.handle !== handle; });
    if (!state.windows.size && document.fullscreenElement) document.exitFullscreen().catch(function () {});
    layout();
  }

  function resizeWindow(handle, w, h) {
    var win = state.windows.get(handle);
    if (!win) return;
    win.canvas.width = win.w = w;
    win.canvas.height = win.h = h;
    layout();
  }

  function readCanvas(win) {
    var data = win.ctx.getImageData(0, 0, win.w, win.h).data;
    return { width: win.w, height: win.h, rgba: Array.from(data) };
  }

  // `pixels` is w x h RGBA in the module's memory.
  function put(handle, heap, pixels, w, h) {
    var win = state.windows.get(handle);
    if (!win || win.w !== w || win.h !== h) return;
    var bytes = new Uint8ClampedArray(heap.buffer, pixels, w * h * 4);
    win.ctx.putImageData(new ImageData(bytes, w, h), 0, 0);
    // Tests see what the canvas holds, read back, not what was sent to it.
    if (state.test) state.test.frames.push(hash(win.ctx.getImageData(0, 0, w, h).data));
    var perf = state.perf;
    perf.presents++;
    if (perf.unpainted) perf.dropped++;
    perf.unpainted = true;
  }

  // FNV-1a of the RGB bytes: the test compares pictures by it.
  function hash(bytes) {
    var h = 0x811c9dc5;
    for (var i = 0; i < bytes.length; i++) {
      if ((i & 3) === 3) continue;
      h ^= bytes[i];
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    return h.toString(16);
  }

  // Counts the pictures each animation frame (paint) of the page shows, and
  // writes frames shown per second and the dropped ones into `element`.
  function startMeter(element) {
    var perf = state.perf, lastShown = 0, lastTime = performance.now();
    function frame(now) {
      if (perf.unpainted) { perf.shown++; perf.unpainted = false; }
      if (now - lastTime >= 1000) {
        var rate = (perf.shown - lastShown) * 1000 / (now - lastTime);
        perf.rates.push(Math.round(rate * 10) / 10);
        if (element) element.textContent = rate.toFixed(1) + ' frames shown per second, ' +
                                           perf.dropped + ' dropped, ' + perf.shown + ' shown';
        lastShown = perf.shown;
        lastTime = now;
      }
      requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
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

  // ---- message boxes ----
  var kButtons = [
    [[1, 'OK']], [[1, 'OK'], [2, 'Cancel']], [[3, 'Abort'], [4, 'Retry'], [5, 'Ignore']],
    [[6, 'Yes'], [7, 'No'], [2, 'Cancel']], [[6, 'Yes'], [7, 'No']], [[4, 'Retry'], [2, 'Cancel']],
  ];

  function messageBox(caption, text, style, preferred) {
    var kind = style & 0xf;
    if (kind > 5) kind = 0;
    var dialog = document.createElement('dialog');
    dialog.className = 'glint-box';
    var head = document.createElement('h2');
    head.textContent = caption;
    var body = document.createElement('p');
    body.textContent = text;
    var row = document.createElement('form');
    row.method = 'dialog';
    dialog.append(head, body, row);
    return new Promise(function (resolve) {
      var answered = false;
      function answer(id) {
        if (answered) return;
        answered = true;
        dialog.close();
        dialog.remove();
        resolve(id);
      }
      kButtons[kind].forEach(function (b) {
        var button = document.createElement('button');
        button.type = 'button';
        button.textContent = b[1];
        button.value = String(b[0]);
        button.addEventListener('click', function () { answer(b[0]); });
        row.appendChild(button);
        if (b[0] === preferred) setTimeout(function () { button.focus(); }, 0);
      });
      // Escape answers as the box's cancel button would, else the default.
      dialog.addEventListener('cancel', function (e) {
        e.preventDefault();
        var ids = kButtons[kind].map(function (b) { return b[0]; });
        answer(ids.indexOf(2) >= 0 ? 2 : preferred);
      });
      document.body.appendChild(dialog);
      dialog.showModal();
      if (state.test) state.test.boxes.push({ caption: caption, text: text });
    });
  }

  // ---- sound ----
  // One stream per open: queued chunks of samples (floats per channel) that
  // an audio callback takes at the stream's rate, resampled to the
  // context's. `consumed` counts source sample frames taken.
  function audioOpen(rate, channels, bits) {
    var ctx = state.audio;
    if (!ctx) return 0;
    var node = ctx.createScriptProcessor(1024, 0, 2);
    var s = { rate: rate, channels: channels, bits: bits, chunks: [], pos: 0, frac: 0,
              consumed: 0, node: node, done: state.test ? [] : null };
    node.onaudioprocess = function (e) { render(s, e.outputBuffer); };
    node.connect(ctx.destination);
    var id = state.nextStream++;
    state.streams.set(id, s);
    if (state.test) state.test.streams.push(s);
    return id;
  }

  function decode(s, heap, ptr, count) {
    var frameBytes = s.channels * s.bits / 8;
    var frames = Math.floor(count / frameBytes);
    var left = new Float32Array(frames), right = new Float32Array(frames);
    var raw = heap.slice(ptr, ptr + frames * frameBytes);
    for (var i = 0; i < frames; i++) {
      var l, r;
      if (s.bits === 16) {
        var o = i * frameBytes;
        l = ((raw[o] | (raw[o + 1] << 8)) << 16 >> 16) / 32768;
        r = s.channels === 2 ? ((raw[o + 2] | (raw[o + 3] << 8)) << 16 >> 16) / 32768 : l;
      } else {
        l = (raw[i * s.channels] - 128) / 128;
        r = s.channels === 2 ? (raw[i * 2 + 1] - 128) / 128 : l;
      }
      left[i] = l;
      right[i] = r;
    }
    return { left: left, right: right, raw: raw, frames: frames, frameBytes: frameBytes };
  }

  function audioQueue(id, heap, ptr, count) {
    var s = state.streams.get(id);
    if (!s) return 0;
    var chunk = decode(s, heap, ptr, count);
    if (chunk.frames) s.chunks.push(chunk);
    return 1;
  }

  // Takes source frames at the stream's rate; while nothing is queued the
  // output is silence and no source time passes (a gap).
  function render(s, out) {
    var l = out.getChannelData(0), r = out.getChannelData(1);
    var step = s.rate / state.audio.sampleRate;
    for (var i = 0; i < l.length; i++) {
      var chunk = s.chunks[0];
      if (!chunk) { l[i] = r[i] = 0; continue; }
      l[i] = chunk.left[s.pos];
      r[i] = chunk.right[s.pos];
      s.frac += step;
      while (s.frac >= 1 && chunk) {
        s.frac -= 1;
        s.pos++;
        s.consumed++;
        if (s.pos >= chunk.frames) {
          if (s.done) s.done.push(chunk.raw);
          s.chunks.shift();
          s.pos = 0;
          chunk = s.chunks[0];
        }
      }
    }
  }

  function audioPlayed(id) {
    var s = state.streams.get(id);
    return s ? s.consumed * s.channels * s.bits / 8 : 0;
  }

  // The bytes a stream has played so far (tests): whole chunks taken, then
  // the part of the current one.
  function captured(s) {
    var parts = s.done.slice();
    if (s.chunks.length && s.pos) parts.push(s.chunks[0].raw.subarray(0, s.pos * s.chunks[0].frameBytes));
    var total = parts.reduce(function (n, p) { return n + p.length; }, 0);
    var all = new Uint8Array(total), at = 0;
    parts.forEach(function (p) { all.set(p, at); at += p.length; });
    return all;
  }

  function audioClear(id) {
    var s = state.streams.get(id);
    if (!s) return;
    if (s.done && s.chunks.length && s.pos) s.done.push(s.chunks[0].raw.subarray(0, s.pos * s.chunks[0].frameBytes));
    s.chunks = [];
    s.pos = 0;
    s.frac = 0;
  }

  function audioClose(id) {
    var s = state.streams.get(id);
    if (!s) return;
    s.node.disconnect();
    s.node.onaudioprocess = null;
    state.streams.delete(id);
  }

  function audioRunning() { return state.audio && state.audio.state === 'running' ? 1 : 0; }

  return {
    state: state, init: init, createWindow: createWindow, destroyWindow: destroyWindow,
    resizeWindow: resizeWindow, put: put, nextEvent: nextEvent, waitEvent: waitEvent,
    layout: layout, messageBox: messageBox, audioOpen: audioOpen, audioQueue: audioQueue,
    audioPlayed: audioPlayed, audioClear: audioClear, audioClose: audioClose,
    audioRunning: audioRunning, captured: captured, startMeter: startMeter,
    kinds: { key: kEvKey, mouse: kEvMouse, leave: kEvLeave, focus: kEvFocus, close: kEvClose },
  };
})();
Module['GlintWeb'] = GlintWeb;
