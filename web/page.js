// The page around the player: reads what to play from its address, loads
// the packed presentation and the player, and starts the run on a click
// (browsers allow sound only after one).
//   ?script=demo.gs   the script to run, in the pack's folder (or a path)
//   &pack=examples    the packed folder (pack.sh made PACK.js and PACK.data)
//   &dir=/            the working directory (default: the pack's folder;
//                     the root when no pack is named)
//   &args=a,b         words for the script
//   &about=0          no information box at the end
//   &test=1           test hooks (Module.glintTest)
'use strict';
(function () {
  var params = new URLSearchParams(location.search);
  var pack = params.get('pack') || 'examples';
  // The pack names a script of this page's folder, never an address of its
  // own (another site's script would run with the page's rights).
  var packNameOk = /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/.test(pack);
  var script = params.get('script') || 'demo.gs';
  var testing = params.get('test') === '1';
  var statusLine = document.getElementById('status');
  var logArea = document.getElementById('log');
  var startButton = document.getElementById('start');
  var ready = false;

  function log(text) {
    logArea.textContent += text + '\n';
    if (window.Module.glintTest) window.Module.glintTest.log.push(text);
  }
  function status(text) { statusLine.textContent = text; }

  // Packs carry a folder at /NAME; a script named without a folder is
  // looked for in the working directory, then in the pack's folder.
  function scriptPath(FS, dir) {
    if (script.indexOf('/') >= 0 || script.indexOf('\\') >= 0) return script;
    var candidates = [dir.replace(/\/$/, '') + '/' + script, '/' + pack + '/' + script];
    for (var i = 0; i < candidates.length; i++) {
      try { FS.stat(candidates[i]); return candidates[i]; } catch (e) { /* next */ }
    }
    return script;
  }

  function run() {
    var M = window.Module;
    var FS = M.FS;
    // The examples name their files from the top of the tree, where their
    // folder is: without a pack named the run starts at the root.
    var dir = params.get('dir') || (params.has('pack') ? '/' + pack : '/');
    try { FS.chdir(dir); } catch (e) { log('no folder ' + dir + ' in the pack'); }
    var args = [];
    if (params.get('about') === '0') args.push('--no-about');
    args.push(scriptPath(FS, dir));
    var words = params.get('args');
    if (words) args = args.concat(words.split(','));
    status('Playing ' + script);
    M.callMain(args);
  }

  function start() {
    startButton.hidden = true;
    var Ctx = window.AudioContext || window.webkitAudioContext;
    if (Ctx) {
      var ctx = new Ctx();
      ctx.resume();
      window.Module.GlintWeb.state.audio = ctx;
    }
    window.Module.GlintWeb.init(document.getElementById('stage'));
    run();
  }

  function offerStart() {
    if (!ready) return;
    status('Ready');
    startButton.hidden = false;
  }

  window.Module = {
    noInitialRun: true,
    print: function (text) { log(text); },
    printErr: function (text) { log(text); },
    onRuntimeInitialized: function () { ready = true; offerStart(); },
    onExit: function (code) {
      status('Finished (exit status ' + code + ')');
      if (window.Module.glintTest) window.Module.glintTest.exitCode = code;
    },
    onAbort: function (what) {
      status('Stopped: ' + what);
      if (window.Module.glintTest) window.Module.glintTest.exitCode = 'abort';
    },
  };
  if (testing)
    window.Module.glintTest = { frames: [], replaced: [], snapshots: [], boxes: [], streams: [],
                                log: [], exitCode: null };

  function load(src, then) {
    var s = document.createElement('script');
    s.src = src;
    s.onload = then;
    s.onerror = function () { status('Cannot load ' + src); };
    document.body.appendChild(s);
  }

  // The end of a run unwinds the player with an ExitStatus; that is no error.
  function isExit(e) { return e && e.name === 'ExitStatus'; }
  window.addEventListener('error', function (e) { if (isExit(e.error)) e.preventDefault(); });
  window.addEventListener('unhandledrejection', function (e) { if (isExit(e.reason)) e.preventDefault(); });
  startButton.addEventListener('click', start);
  document.getElementById('full').addEventListener('click', function () {
    var stage = document.getElementById('stage');
    if (stage.requestFullscreen) stage.requestFullscreen().catch(function () {});
  });
  window.addEventListener('resize', function () {
    if (window.Module.GlintWeb) window.Module.GlintWeb.layout();
  });
  if (!packNameOk) {
    status('The pack name must be letters, digits, ".", "_" or "-"');
    return;
  }
  load(pack + '.js', function () {
    load('glintscr.js', function () {
      if (testing) window.Module.GlintWeb.state.test = window.Module.glintTest;
      window.Module.GlintWeb.startMeter(document.getElementById('meter'));
    });
  });
})();
