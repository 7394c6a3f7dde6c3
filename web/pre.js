// web/pre.js: the JavaScript side of the WebAssembly engine, placed by emcc at the top of
// tarsel.js and tarsel-single.js. It makes one file speak UCI in two places:
//  - in a Web Worker (new Worker("tarsel.js")): each message in is one protocol line (a string),
//    each line the engine prints goes back as one message; a message {path, data} writes a file
//    (a Polyglot book, a hash file, Syzygy tables) into the engine's in-memory file system
//    before the line that names it;
//  - under node (node tarsel.js): lines are read from standard input and printed on standard
//    output, so any UCI client can drive it; arguments work as for the native engine
//    ("node tarsel.js bench").
// Input is read here, in JavaScript, and pushed into the engine through the exported
// tarsel_post_line: a blocking read inside the WebAssembly would hold up the output that the
// engine's threads hand to this thread.
/* global Module, FS, ccall, postMessage, importScripts */
(function () {
  // Search threads load this file too; they leave input and output to the main thread.
  if (Module['ENVIRONMENT_IS_PTHREAD']) return;
  var isNode = typeof process === 'object' && typeof process.versions === 'object' &&
               typeof process.versions.node === 'string';
  var isWorker = !isNode && typeof importScripts === 'function';

  var ready = false;
  var quitSent = false;
  var pending = [];  // lines and files that came before the engine had started

  function deliver(item) {
    if (typeof item === 'string') {
      if (/^\s*quit/.test(item)) quitSent = true;
      ccall('tarsel_post_line', null, ['string'], [item]);
    } else if (item && item.end) {
      ccall('tarsel_end_of_input', null, [], []);
    } else if (item && typeof item.path === 'string' && item.data) {
      var slash = item.path.lastIndexOf('/');
      if (slash > 0) FS.mkdirTree(item.path.slice(0, slash));
      FS.writeFile(item.path, new Uint8Array(item.data));
    }
  }
  function receive(item) {
    if (ready) deliver(item);
    else pending.push(item);
  }
  // The engine calls this once it has started and its main loop takes input (as the native
  // engine starts its stdin reader only then); lines that came earlier wait here until then.
  Module['tarselStarted'] = function () {
    setTimeout(function () {
      ready = true;
      while (pending.length) deliver(pending.shift());
    }, 0);
  };

  if (isNode) {
    // The engine's own exit ends the process, as the native engine's does, even while standard
    // input is still open (the glue alone would record the status and wait for the input to
    // close): a failure status at once, status 0 once a "quit" line has been passed on. The
    // glue's other quits (main handing its stack to the event loop) keep the process alive.
    Module['quit'] = function (status, toThrow) {
      if (status !== 0 || quitSent) process.exit(status);
      process.exitCode = status;
      throw toThrow;
    };
    if (!Module['wasmBinary']) {
      var wasmName = __filename.replace(/\.js$/, '.wasm');
      Module['wasmBinary'] = require('fs').readFileSync(wasmName);
    }
    // With arguments ("bench", "--help") the engine reads no input, as the native one does;
    // the end of an empty standard input would otherwise stop the bench's searches.
    if (process.argv.length <= 2) {
      var reader = require('readline').createInterface({ input: process.stdin, terminal: false });
      reader.on('line', function (line) { receive(line); });
      reader.on('close', function () { receive({ end: true }); });
    }
  } else if (isWorker) {
    Module['print'] = function (line) { postMessage(line); };
    self.onmessage = function (e) { receive(e.data); };
  }
})();
