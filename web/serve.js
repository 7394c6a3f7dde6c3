// web/serve.js <folder> [port] [--no-isolation]: serves the WebAssembly engine's page on the
// loopback address. The two headers make the page cross-origin isolated, which the browser
// requires before it lets the engine share memory between threads; --no-isolation leaves them
// off, and the page then runs the single-threaded engine. Port 0 picks a free port; the first
// line printed names the address.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const args = process.argv.slice(2);
const isolate = !args.includes('--no-isolation');
const plain = args.filter((a) => !a.startsWith('--'));
const root = path.resolve(plain[0] || 'build-web');
const port = Number(plain[1] || 8080);
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.png': 'image/png', '.epd': 'text/plain', '.bin': 'application/octet-stream' };

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://localhost');
  const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
  const target = file.endsWith(path.sep) || url.pathname === '/' ? path.join(file, 'index.html') : file;
  if (!target.startsWith(root)) { res.writeHead(403).end(); return; }
  fs.readFile(target, (err, data) => {
    if (err) { res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n'); return; }
    const headers = { 'Content-Type': types[path.extname(target)] || 'application/octet-stream', 'Cache-Control': 'no-cache' };
    if (isolate) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    res.writeHead(200, headers).end(data);
  });
});
server.listen(port, '127.0.0.1', () => {
  console.log(`serving ${root} at http://127.0.0.1:${server.address().port}/` +
              (isolate ? ' (cross-origin isolated: threads)' : ' (not isolated: one thread)'));
});
