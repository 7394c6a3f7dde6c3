// tools/web_bench.js [build-web] [depth]: the speed figures of the WebAssembly engine for the
// README. Runs `bench <threads> <depth>` with one and two threads in headless chromium (a Web
// Worker on a cross-origin isolated page served by web/serve.js) and under node, and times the
// analysis page from navigation to "uciok" (median of five loads). Needs make web and the npm
// packages of web/ (npm ci). Prints one line per figure; compare with the native engine's
// `build/tarsel-popcnt bench <threads> <depth>`.
'use strict';
const path = require('path');
const fs = require('fs');
const os = require('os');
const { spawn, execFileSync } = require('child_process');
const puppeteer = require(path.join(__dirname, '..', 'web', 'node_modules', 'puppeteer-core'));

const webDir = path.resolve(process.argv[2] || 'build-web');
const depth = process.argv[3] || '12';

function lastLine(text) {
  const m = text.match(/(\d+) nodes (\d+) nps\s*$/);
  return m ? { nodes: Number(m[1]), nps: Number(m[2]) } : null;
}

(async () => {
  const server = spawn(process.execPath, [path.join(__dirname, '..', 'web', 'serve.js'), webDir, '0'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve) => server.stdout.on('data', (d) => {
    const m = String(d).match(/http:\/\/127\.0\.0\.1:\d+\//);
    if (m) resolve(m[0]);
  }));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tarsel-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile],
  });
  try {
    const page = await browser.newPage();
    const loads = [];
    for (let i = 0; i < 5; ++i) {
      await page.goto(url);
      await page.waitForFunction(() => window.tarselApp && window.tarselApp.uciokMs !== null, { timeout: 120000 });
      loads.push(await page.evaluate(() => window.tarselApp.uciokMs));
    }
    loads.sort((a, b) => a - b);
    console.log(`chromium: page load to uciok ${loads[2]} ms (median of ${loads.join(', ')})`);
    await page.evaluate(() => window.tarselApp.engine.send('quit'));
    for (const threads of ['1', '2']) {
      // A worker whose Module asks for the bench; the search threads load tarsel.js itself.
      const out = await page.evaluate((origin, threads, depth) => new Promise((resolve) => {
        const src = `self.Module = { arguments: ['bench', '${threads}', '${depth}'],
          mainScriptUrlOrBlob: '${origin}tarsel.js', locateFile: (p) => '${origin}' + p };
          importScripts('${origin}tarsel.js');`;
        const worker = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));
        let text = '';
        worker.onmessage = (e) => {
          text += e.data + '\n';
          if (/\d+ nodes \d+ nps/.test(String(e.data))) { worker.terminate(); resolve(text); }
        };
      }), url, threads, depth);
      const r = lastLine(out);
      console.log(`chromium: bench ${threads} ${depth}: ${r ? r.nodes + ' nodes ' + r.nps + ' nps' : 'no result'}`);
    }
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  for (const js of ['tarsel.js', 'tarsel-single.js']) {
    for (const threads of js === 'tarsel.js' ? ['1', '2'] : ['1']) {
      const out = execFileSync(process.execPath, [path.join(webDir, js), 'bench', threads, depth], { encoding: 'utf8' });
      const r = lastLine(out);
      console.log(`node ${js}: bench ${threads} ${depth}: ${r ? r.nodes + ' nodes ' + r.nps + ' nps' : 'no result'}`);
    }
  }
  const wasm = fs.statSync(path.join(webDir, 'tarsel.wasm')).size;
  const single = fs.statSync(path.join(webDir, 'tarsel-single.wasm')).size;
  console.log(`tarsel.wasm ${wasm} bytes, tarsel-single.wasm ${single} bytes`);
})().catch((e) => { console.error(e); process.exit(1); });
