// Windows as <canvas> elements (the web back-end's pre-js, after
// web_runtime.js): creating, scaling and closing them, putting pictures,
// mouse events over them, and the meter of frames shown.
(function (G) {
  'use strict';
  var state = G.state, post = G.post, modifiers = G.modifiers, newestHandle = G.newestHandle;
  var kEvMouse = G.kinds.mouse, kEvLeave = G.kinds.leave;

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
    if (perf.unpainted) {
      perf.dropped++;
      if (state.test) state.test.replaced.push(perf.presents - 1);  // its index
    }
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

  G.layout = layout;
  G.createWindow = createWindow;
  G.destroyWindow = destroyWindow;
  G.resizeWindow = resizeWindow;
  G.put = put;
  G.startMeter = startMeter;
})(GlintWeb);
