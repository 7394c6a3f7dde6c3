// web/app.js: the analysis page. chess.js keeps the game (legal moves, SAN, FEN and PGN); the
// engine runs in a Web Worker that takes one UCI line per message and answers one line per
// message: tarsel.js with threads when the page is cross-origin isolated, tarsel-single.js
// (one thread) otherwise. window.tarselApp gives scripts (and the browser tests) the engine
// and the game.
import { Chess } from './chess.js';
import { Board } from './board.js';

const StartFen = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const $ = (id) => document.getElementById(id);

// --- The engine ----------------------------------------------------------------------------------
// Every "go" is answered by exactly one "bestmove", in order, so the searches wait in a queue:
// info lines belong to the oldest, and a search that was given up is stopped and its answer
// dropped.
class Engine {
  constructor(url) {
    this.url = url;
    this.worker = new Worker(url);
    this.listeners = new Set();
    this.searches = [];
    this.threadsMax = 1;
    this.worker.onmessage = (e) => this.receive(String(e.data));
    this.worker.onerror = (e) => setStatus('The engine failed to start: ' + (e.message || e));
  }
  send(line) { this.worker.postMessage(line); }
  receive(line) {
    for (const listener of [...this.listeners]) listener(line);
    const search = this.searches[0];
    if (!search) return;
    if (line.startsWith('info ') && !search.cancelled) search.onInfo(line);
    if (line.startsWith('bestmove')) {
      this.searches.shift();
      if (!search.cancelled) search.onBest(line.split(/\s+/)[1]);
    }
  }
  // The first line that starts with prefix, after this call.
  waitFor(prefix, ms = 60000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { this.listeners.delete(listen); reject(new Error('no ' + prefix)); }, ms);
      const listen = (line) => {
        if (!line.startsWith(prefix)) return;
        clearTimeout(timer);
        this.listeners.delete(listen);
        resolve(line);
      };
      this.listeners.add(listen);
    });
  }
  go(lines, onInfo, onBest) {
    for (const line of lines) this.send(line);
    const search = { onInfo, onBest, cancelled: false };
    this.searches.push(search);
    return search;
  }
  // Gives up every running search; their "bestmove" lines still come and are dropped.
  cancelAll() {
    if (!this.searches.length) return;
    for (const s of this.searches) s.cancelled = true;
    this.send('stop');
  }
  get busy() { return this.searches.length > 0; }
  async start() {
    const options = [];
    const collect = (line) => { if (line.startsWith('option name')) options.push(line); };
    this.listeners.add(collect);
    this.send('uci');
    await this.waitFor('uciok', 120000);
    this.listeners.delete(collect);
    const threads = options.find((l) => l.startsWith('option name Threads '));
    const max = threads && threads.match(/ max (\d+)/);
    this.threadsMax = max ? Number(max[1]) : 1;
    this.send('isready');
    await this.waitFor('readyok', 120000);
  }
}

// --- Page state ------------------------------------------------------------------------------------
const isolated = self.crossOriginIsolated === true;
const engine = new Engine(isolated ? 'tarsel.js' : 'tarsel-single.js');
const game = new Chess();
let startFen = StartFen;   // the position the game's moves start from
let mode = 'idle';         // 'idle', 'analyse' or 'play'
let engineColor = null;    // in play: 'w' or 'b'
const app = { engine, game, isolated, uciokMs: null, get mode() { return mode; }, lines: [] };
window.tarselApp = app;

function setStatus(text) { $('status').textContent = text; }

const board = new Board($('board'), {
  targets: (square) => (userMayMove() ? game.moves({ square, verbose: true }).map((m) => m.to) : []),
  onMove: (from, to) => userMove(from, to),
});

function userMayMove() {
  if (game.isGameOver()) return false;
  return mode !== 'play' || (game.turn() !== engineColor && !engine.busy);
}

function placement() {
  const pieces = {};
  for (const row of game.board()) {
    for (const p of row) if (p) pieces[p.square] = p.color + p.type;
  }
  return pieces;
}

function refresh() {
  const history = game.history({ verbose: true });
  const last = history[history.length - 1];
  board.set(placement(), last ? { from: last.from, to: last.to } : null);
  $('fen').value = game.fen();
  $('moves').textContent = moveText(history) || '(no moves)';
  $('undo').disabled = history.length === 0;
  $('stop').disabled = mode !== 'analyse';
  $('analyse').disabled = mode === 'analyse';
  let over = '';
  if (game.isCheckmate()) over = 'Checkmate: ' + (game.turn() === 'w' ? 'Black' : 'White') + ' wins.';
  else if (game.isDraw() || game.isStalemate()) over = 'Draw.';
  $('game-status').textContent = over || (mode === 'play'
    ? (game.turn() === engineColor ? 'The engine is thinking…' : 'Your move.') : '');
}

// The game's moves numbered from its first position ("12... Nf6" when Black moved first).
function moveText(history) {
  if (!history.length) return '';
  const first = history[0].before.split(' ');
  let number = Number(first[5]) || 1;
  let text = first[1] === 'b' ? number + '... ' : '';
  for (const m of history) {
    if (m.color === 'w') text += number + '. ';
    text += m.san + ' ';
    if (m.color === 'b') number++;
  }
  return text.trim();
}

// "position" for the engine: the start of the game and its moves.
function positionCommand() {
  const moves = game.history({ verbose: true }).map((m) => m.from + m.to + (m.promotion || ''));
  return 'position fen ' + startFen + (moves.length ? ' moves ' + moves.join(' ') : '');
}

// --- Analysis ----------------------------------------------------------------------------------------
function toSan(fen, pv) {
  const c = new Chess(fen);
  const out = [];
  for (const uci of pv) {
    try {
      const m = c.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
      out.push(m.san);
    } catch (e) {
      break;
    }
  }
  return out.join(' ');
}

// One "info" line with a principal variation into a row of the table.
function parseInfo(line) {
  const t = line.split(/\s+/);
  const info = { multipv: 1 };
  for (let i = 1; i < t.length; ++i) {
    if (t[i] === 'depth') info.depth = Number(t[++i]);
    else if (t[i] === 'multipv') info.multipv = Number(t[++i]);
    else if (t[i] === 'nps') info.nps = Number(t[++i]);
    else if (t[i] === 'nodes') info.nodes = Number(t[++i]);
    else if (t[i] === 'score') { info.kind = t[++i]; info.score = Number(t[++i]); }
    else if (t[i] === 'pv') { info.pv = t.slice(i + 1); break; }
  }
  return info;
}

function formatScore(info, turn) {
  const sign = turn === 'w' ? 1 : -1;  // shown from White's side
  if (info.kind === 'mate') return (info.score * sign > 0 ? '#' : '#-') + Math.abs(info.score);
  const v = (info.score * sign) / 100;
  return (v > 0 ? '+' : '') + v.toFixed(2);
}

function analyse() {
  if (mode === 'analyse' || game.isGameOver()) return;
  engine.cancelAll();
  mode = 'analyse';
  const fen = game.fen();
  const turn = game.turn();
  const threads = Number($('threads').value || 1);
  const rows = new Map();
  $('lines').innerHTML = '';
  app.lines = [];
  engine.go([
    'setoption name UCI_LimitStrength value false',
    'setoption name MultiPV value ' + $('multipv').value,
    'setoption name Threads value ' + threads,
    positionCommand(),
    'go infinite',
  ], (line) => {
    const info = parseInfo(line);
    if (!info.pv || info.depth === undefined) return;
    const row = { number: info.multipv, depth: info.depth, score: formatScore(info, turn),
                  knps: Math.round((info.nps || 0) / 1000), threads, san: toSan(fen, info.pv) };
    rows.set(info.multipv, row);
    app.lines.push(row);
    $('lines').innerHTML = [...rows.values()].sort((a, b) => a.number - b.number).map((r) =>
      `<tr><td>${r.number}</td><td>${r.depth}</td><td>${r.score}</td><td>${r.knps}</td>` +
      `<td>${r.threads}</td><td class="pv">${r.san}</td></tr>`).join('');
  }, () => { if (mode === 'analyse') mode = 'idle'; refresh(); });
  refresh();
}

function stopAnalysis() {
  if (mode !== 'analyse') return;
  engine.send('stop');  // the bestmove that follows ends the search
  mode = 'idle';
  refresh();
}

// --- Play --------------------------------------------------------------------------------------------
function engineMove() {
  if (mode !== 'play' || game.isGameOver() || game.turn() !== engineColor) return;
  const strength = $('strength').value;
  const lines = strength === 'full'
    ? ['setoption name UCI_LimitStrength value false']
    : ['setoption name UCI_LimitStrength value true', 'setoption name UCI_Elo value ' + strength];
  lines.push('setoption name MultiPV value 1', 'setoption name Threads value ' + Number($('threads').value || 1),
             positionCommand(), 'go movetime ' + $('movetime').value);
  engine.go(lines, () => {}, (best) => {
    if (mode !== 'play' || !best || best === '0000') return;
    try {
      game.move({ from: best.slice(0, 2), to: best.slice(2, 4), promotion: best[4] });
    } catch (e) {
      setStatus('The engine answered an illegal move: ' + best);
    }
    refresh();
  });
  refresh();
}

function play(color) {
  engine.cancelAll();
  mode = 'play';
  engineColor = color === 'w' ? 'b' : 'w';
  if (color !== (board.flipped ? 'b' : 'w')) board.flip();
  engine.send('ucinewgame');
  refresh();
  engineMove();
}

function userMove(from, to) {
  const piece = game.get(from);
  const promotion = piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1') ? 'q' : undefined;
  try {
    game.move({ from, to, promotion });
  } catch (e) {
    return;
  }
  afterPositionChange();
  if (mode === 'play') engineMove();
}

// A new position during analysis restarts it there; in play, the engine answers.
function afterPositionChange() {
  if (mode === 'analyse') {
    engine.cancelAll();
    mode = 'idle';
    analyse();
  } else {
    refresh();
  }
}

function undo() {
  engine.cancelAll();
  if (mode === 'play') {
    // Back to the player's turn: the engine's reply and the player's move.
    game.undo();
    if (game.turn() === engineColor) game.undo();
    refresh();
    engineMove();
    return;
  }
  game.undo();
  afterPositionChange();
}

function newGame() {
  engine.cancelAll();
  startFen = StartFen;
  game.reset();
  $('lines').innerHTML = '';
  if (mode === 'analyse') mode = 'idle';
  engine.send('ucinewgame');
  refresh();
  if (mode === 'play') engineMove();
}

function setFen() {
  const fen = $('fen').value.trim();
  try {
    game.load(fen);
  } catch (e) {
    setStatus('Not a valid FEN: ' + e.message);
    return;
  }
  startFen = game.fen();
  if (mode === 'play') mode = 'idle';
  afterPositionChange();
}

function loadPgn() {
  try {
    game.loadPgn($('pgn').value);
  } catch (e) {
    setStatus('Not a valid PGN: ' + e.message);
    return;
  }
  const first = game.history({ verbose: true })[0];
  startFen = first ? first.before : game.fen();
  if (mode === 'play') mode = 'idle';
  afterPositionChange();
}

$('analyse').addEventListener('click', analyse);
$('stop').addEventListener('click', stopAnalysis);
$('flip').addEventListener('click', () => board.flip());
$('undo').addEventListener('click', undo);
$('new-game').addEventListener('click', newGame);
$('set-fen').addEventListener('click', setFen);
$('load-pgn').addEventListener('click', loadPgn);
$('play-white').addEventListener('click', () => play('w'));
$('play-black').addEventListener('click', () => play('b'));

refresh();
app.ready = engine.start().then(() => {
  app.uciokMs = Math.round(performance.now());
  const select = $('threads');
  for (let n = 1; n <= engine.threadsMax; ++n) select.add(new Option(String(n)));
  select.value = String(Math.min(engine.threadsMax, 2));
  setStatus(`Engine ${engine.url} ready after ${app.uciokMs} ms: ` + (isolated
    ? `up to ${engine.threadsMax} threads (cross-origin isolated).`
    : 'one thread (the page is not cross-origin isolated).'));
});
