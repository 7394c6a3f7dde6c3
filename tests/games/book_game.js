// One game from the start position between two tarsel processes that both play from a real
// Polyglot book, through the same third-party UCI client as the self-play test (node-uci, with
// chess.js keeping the record). The opening must come from the book: each book move announced
// by "info book move is", equal to the "bestmove" that follows, with no ponder move and no
// search; once the book runs out the engines search (iteration lines before "bestmove"). Every
// move must be legal, no clock may run out and both processes must quit with status 0.
//
//   node book_game.js <engine> <book.bin>
//
// Exits with status 77 (reported as skipped) when the book file is missing. About 20 s.
'use strict';
const fs = require('fs');
const { performance } = require('perf_hooks');
const { Engine } = require('node-uci');
const { Chess } = require('chess.js');

const PliesAfterBook = 40;      // searched plies to play once the book has run out
const BaseMs = 5000;            // each side's clock: 5 s + 0.1 s per move
const IncMs = 100;
const MinBookPlies = 6;         // the book line of the start position is at least this long
const WatchdogGraceMs = 5000;

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${Math.round(ms)} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// node-uci keeps only the "info" lines it can parse, and the book line is not one of them: the
// raw output is collected here as well.
async function startPlayer(enginePath, name, bookFile) {
  const engine = new Engine(enginePath);
  await withTimeout(engine.init(), 10000, `${name}: uci`);
  const player = { name, engine, proc: engine.proc, lines: [], partial: '' };
  player.proc.stdin.on('error', () => {});
  player.exited = new Promise((resolve) => player.proc.once('exit', (code, signal) => resolve({ code, signal })));
  player.proc.stdout.on('data', (chunk) => {
    const text = player.partial + chunk;
    const parts = text.split('\n');
    player.partial = parts.pop();
    for (const line of parts) player.lines.push(line.trim());
  });
  const options = { Threads: 1, Hash: 16, 'Overhead ms': 50, OwnBook: 'true', 'Book File': bookFile };
  for (const [option, value] of Object.entries(options)) {
    await withTimeout(engine.setoption(option, value), 10000, `${name}: setoption ${option}`);
  }
  return player;
}

async function quitPlayer(player) {
  await withTimeout(player.engine.quit(), 10000, `${player.name}: quit`);
  const { code, signal } = await player.exited;
  if (code !== 0) throw new Error(`${player.name} ended with status ${code}${signal ? ` (signal ${signal})` : ''}`);
}

// One search: the "bestmove" move and ponder move, the book move announced (or null), whether
// an iteration line came, and the time from "go" to "bestmove".
async function search(player, moves, clocks) {
  await withTimeout(player.engine.position('startpos', moves), 10000, `${player.name}: position`);
  player.lines.length = 0;
  const limits = { wtime: Math.floor(clocks.w), btime: Math.floor(clocks.b), winc: IncMs, binc: IncMs };
  const started = performance.now();
  const side = moves.length % 2 === 0 ? 'w' : 'b';
  const result = await withTimeout(player.engine.go(limits), clocks[side] + WatchdogGraceMs,
    `${player.name}: go (no "bestmove")`);
  const elapsedMs = performance.now() - started;
  // The raw listener may trail node-uci's by a chunk; "bestmove" itself is the last line.
  for (let i = 0; i < 50 && !player.lines.some((l) => l.startsWith('bestmove')); i++) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  let book = null;
  for (const line of player.lines) {
    const m = /^info book move is (\S+)$/.exec(line);
    if (m) book = m[1];
  }
  const searched = player.lines.some((l) => l.startsWith('info') && / pv /.test(l));
  if (!result.bestmove) throw new Error(`${player.name}: search ended without a "bestmove" line`);
  return { move: result.bestmove, ponder: result.ponder || null, book, searched, elapsedMs };
}

function playMove(chess, text, where) {
  const legal = chess.moves({ verbose: true }).map((m) => m.from + m.to + (m.promotion || ''));
  if (!legal.includes(text)) throw new Error(`${where}: illegal move ${text} in ${chess.fen()}`);
  chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
}

async function main() {
  const [enginePath, bookFile] = process.argv.slice(2);
  if (!enginePath || !bookFile) throw new Error('usage: node book_game.js <engine> <book.bin>');
  if (!fs.existsSync(bookFile)) {
    console.log(`SKIPPED: book game: ${bookFile} is missing (Debian package gnuchess-book)`);
    process.exit(77);
  }
  const players = [await startPlayer(enginePath, 'white', bookFile), await startPlayer(enginePath, 'black', bookFile)];
  const chess = new Chess();
  const moves = [];
  const clocks = { w: BaseMs, b: BaseMs };
  let bookPlies = 0;        // the book line from the start position
  let bookOutOfLine = 0;    // book moves after the first search (a transposition back into the book)
  let searchedPlies = 0;
  while (!chess.isGameOver() && searchedPlies < PliesAfterBook) {
    const side = chess.turn();
    const player = side === 'w' ? players[0] : players[1];
    const where = `ply ${moves.length + 1} (${player.name})`;
    const found = await search(player, moves, clocks);
    clocks[side] -= found.elapsedMs;
    if (clocks[side] < 0) throw new Error(`${where}: lost on time (${found.elapsedMs.toFixed(0)} ms)`);
    clocks[side] += IncMs;
    playMove(chess, found.move, where);
    if (found.book !== null) {
      if (found.book !== found.move) throw new Error(`${where}: book move ${found.book} but bestmove ${found.move}`);
      if (found.ponder) throw new Error(`${where}: book move ${found.move} with ponder move ${found.ponder}`);
      if (found.searched) throw new Error(`${where}: book move ${found.move} after an iteration line`);
      if (searchedPlies === 0) bookPlies += 1;
      else bookOutOfLine += 1;
    } else {
      if (!found.searched) throw new Error(`${where}: ${found.move} neither from the book nor from a search`);
      if (moves.length === 0) throw new Error(`${where}: the start position was searched, not taken from the book`);
      searchedPlies += 1;
    }
    moves.push(found.move);
  }
  for (const player of players) await quitPlayer(player);
  console.log(`book line: ${moves.slice(0, bookPlies).join(' ')}`);
  console.log(`${bookPlies} book plies from the start, then ${searchedPlies} searched plies ` +
    `(${bookOutOfLine} later book moves); ${moves.length} plies in all${chess.isGameOver() ? ', game over' : ''}`);
  if (bookPlies < MinBookPlies) throw new Error(`only ${bookPlies} book plies from the start position`);
  if (searchedPlies === 0 && !chess.isGameOver()) throw new Error('the engines never left the book');
}

main().then(() => process.exit(0), (err) => {
  console.error(`FAILED: ${err.message}`);
  process.exit(1);
});
