// Sound through Web Audio (the web back-end's pre-js, after
// web_runtime.js). The page makes the audio context on its start click.
(function (G) {
  'use strict';
  var state = G.state;

  // One stream per open: queued chunks of samples (floats per channel) that
  // an audio callback takes at the stream's rate, resampled to the
  // context's. `consumed` counts source sample frames taken.
  function audioOpen(rate, channels, bits) {
    var ctx = state.audio;
    if (!ctx) return 0;
    var node = ctx.createScriptProcessor(1024, 0, 2);
    var s = { rate: rate, channels: channels, bits: bits, chunks: [], pos: 0, frac: 0,
              consumed: 0, node: node, done: state.test ? [] : null,
              // Tests: the left output samples made from queued data (not
              // the silence of a starved stream), as the graph got them.
              output: state.test ? [] : null };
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
      if (s.output) s.output.push(l[i]);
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

  G.audioOpen = audioOpen;
  G.audioQueue = audioQueue;
  G.audioPlayed = audioPlayed;
  G.audioClear = audioClear;
  G.audioClose = audioClose;
  G.audioRunning = audioRunning;
  G.captured = captured;
})(GlintWeb);
