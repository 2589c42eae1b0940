// Starts the game in the page: reads the few options the address may carry,
// mounts the saved data folder from IndexedDB, sizes the canvas, calls main.
(function () {
  'use strict';
  var params = new URLSearchParams(window.location.search);
  var canvas = document.getElementById('canvas');
  var statusLine = document.getElementById('status');
  var dataDir = '/data';
  var scriptPath = '/tmp/page-script.txt';

  // The address is outside input: only these options, each checked against a
  // narrow pattern, reach the game. Scripts are files this site ships, by name.
  var args = ['--data-dir', dataDir];
  var scriptName = null;
  function option(name, pattern, flag) {
    var v = params.get(name);
    if (v !== null && pattern.test(v)) args.push(flag, v);
  }
  if (params.get('headless') === '1') args.push('--headless');
  option('seed', /^[0-9]{1,9}$/, '--seed');
  option('units', /^[0-9]{1,5}$/, '--units');
  option('frames', /^[0-9]{1,7}$/, '--frames');
  option('scene', /^[A-Za-z]{1,40}$/, '--scene');
  option('channel', /^(NONE|OPPO|VIVO|XIAOMI|HUAWEI)$/, '--channel');
  option('adhost', /^(silent|complete|fail)$/, '--ad-host');
  if (params.get('script') !== null) {
    if (/^[a-z0-9_-]{1,40}$/.test(params.get('script'))) scriptName = params.get('script');
    else console.warn('armybattle page: script names are letters, digits, - and _; ignored');
  }

  function say(text) {
    if (statusLine) statusLine.textContent = text;
  }

  // Saves go to memory first; each durable write asks for the data folder to
  // be copied to IndexedDB. One copy runs at a time; asks meanwhile make one more.
  var flushing = false, flushAgain = false, flushFailedShown = false;
  function flush() {
    if (flushing) { flushAgain = true; return; }
    flushing = true;
    Module.FS.syncfs(false, function (err) {
      flushing = false;
      if (err) {
        console.warn('armybattle page: saved data not written to the browser storage (' + err + ')');
        if (!flushFailedShown) {
          flushFailedShown = true;
          var note = document.getElementById('savefail');
          if (note) note.style.display = 'block';
        }
      } else {
        console.log('armybattle page: saved data stored');
      }
      if (flushAgain) { flushAgain = false; flush(); }
    });
  }

  // The back gesture (and the browser's back button) is the game's back key:
  // a history entry of our own catches it and is put back each time.
  function armBack() {
    if (!history.state || !history.state.armybattle) history.pushState({ armybattle: 1 }, '');
  }
  function sendKey(key, code, keyCode) {
    ['keydown', 'keyup'].forEach(function (type) {
      window.dispatchEvent(new KeyboardEvent(type, { key: key, code: code, keyCode: keyCode, which: keyCode,
        bubbles: true }));
    });
  }
  window.addEventListener('popstate', function () {
    if (gameEnded) return;
    sendKey('Escape', 'Escape', 27);
    history.pushState({ armybattle: 1 }, '');
  });
  var gameEnded = false;

  var Module = {
    canvas: canvas,
    arguments: [],
    print: function (line) { console.log(line); },
    printErr: function (line) { console.warn(line); },
    setStatus: function (text) { if (text) say(text); },
    preRun: [function () {
      var FS = Module.FS;
      FS.mkdir(dataDir);
      FS.mount(FS.filesystems.IDBFS, {}, dataDir);
      Module.addRunDependency('saved-data');
      FS.syncfs(true, function (err) {
        if (err) console.warn('armybattle page: saved data not read back (' + err + '); playing without it');
        Module.removeRunDependency('saved-data');
      });
    }],
    armybattleFlush: flush,
    onGameEnd: function () {
      // The player confirmed quitting: leave the page as back would.
      gameEnded = true;
      say('已退出');
      if (statusLine) statusLine.style.display = 'block';
      if (history.length > 1) history.go(-2);
    },
    onRuntimeInitialized: function () {
      var start = function () {
        if (args.indexOf('--headless') < 0) armBack();
        say('');
        if (statusLine) statusLine.style.display = 'none';
        var status = 0;
        try {
          status = Module.callMain(args);
        } catch (e) {
          if (e && e.name === 'ExitStatus') status = e.status;
          else if (e !== 'unwind') throw e;
        }
        // Headless and script runs end in main; a windowed run goes on in the browser's frames.
        if (args.indexOf('--headless') >= 0 || scriptName) {
          console.log('armybattle page: main returned ' + status);
        }
      };
      if (!scriptName) return start();
      fetch('scripts/' + scriptName + '.txt', { credentials: 'same-origin' }).then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.text();
      }).then(function (text) {
        Module.FS.writeFile(scriptPath, text);
        args.push('--script', scriptPath);
        start();
      }, function (err) {
        console.warn('armybattle page: script ' + scriptName + ' not loaded (' + err.message + ')');
        say('脚本无法加载');
      });
    },
  };
  window.Module = Module;
})();
