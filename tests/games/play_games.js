// Plays complete games between two tarsel processes through the node-uci client, with
// chess.js keeping the game record: every "bestmove" must be a legal move in the position,
// every search must end with "bestmove", and both engines must quit cleanly.
//   node play_games.js <engine> [games] [openings.epd]
'use strict';
const fs = require('fs');
const { Engine } = require('node-uci');
const { Chess } = require('chess.js');

const enginePath = process.argv[2];
const games = Number(process.argv[3] || 4);
const openingsFile = process.argv[4];
const MaxPlies = 240;

function pickOpenings(count) {
  if (!openingsFile || !fs.existsSync(openingsFile)) return Array(count).fill('startpos');
  // Read only the head of the file: a few hundred varied positions are plenty.
  const fd = fs.openSync(openingsFile, 'r');
  const buf = Buffer.alloc(64 * 1024);
  const n = fs.readSync(fd, buf, 0, buf.length, 0);
  fs.closeSync(fd);
  const lines = buf.toString('utf8', 0, n).split('\n').slice(0, -1).filter((l) => l.trim());
  const out = [];
  for (let i = 0; i < count; i++) out.push(lines[(i * 37) % lines.length].trim());
  return out;
}

function uciOf(move) {
  return move.from + move.to + (move.promotion || '');
}

async function playGame(white, black, opening, index) {
  const chess = opening === 'startpos' ? new Chess() : new Chess(opening);
  const fen = opening === 'startpos' ? 'startpos' : chess.fen();
  const moves = [];
  let wtime = 4000, btime = 4000;
  const inc = 50;
  for (let ply = 0; ply < MaxPlies && !chess.isGameOver(); ply++) {
    const engine = chess.turn() === 'w' ? white : black;
    await engine.position(fen, moves);
    // Alternate the kinds of limits a tournament manager sends.
    const limits = ply % 3 === 0 ? { depth: 1 + (ply % 5) } : { wtime, btime, winc: inc, binc: inc };
    const started = Date.now();
    const result = await engine.go(limits);
    const spent = Date.now() - started;
    if (!result.bestmove) throw new Error(`game ${index}: search ended without bestmove`);
    const legal = chess.moves({ verbose: true }).map(uciOf);
    if (!legal.includes(result.bestmove)) {
      throw new Error(`game ${index}: illegal move ${result.bestmove} in ${chess.fen()}`);
    }
    if (limits.wtime !== undefined) {
      if (chess.turn() === 'w') wtime = Math.max(100, wtime - spent + inc);
      else btime = Math.max(100, btime - spent + inc);
    }
    chess.move({ from: result.bestmove.slice(0, 2), to: result.bestmove.slice(2, 4),
                 promotion: result.bestmove[4] });
    moves.push(result.bestmove);
  }
  return { plies: moves.length, result: chess.isCheckmate() ? 'mate' : chess.isDraw() ? 'draw' : 'unfinished' };
}

async function main() {
  const white = await new Engine(enginePath).init();
  const black = await new Engine(enginePath).init();
  for (const e of [white, black]) {
    await e.setoption('Hash', 16);
    await e.setoption('OwnBook', 'false');
    await e.isready();
  }
  const openings = pickOpenings(games);
  for (let g = 0; g < games; g++) {
    await white.ucinewgame();
    await black.ucinewgame();
    const [a, b] = g % 2 === 0 ? [white, black] : [black, white];
    const r = await playGame(a, b, openings[g], g);
    console.log(`game ${g + 1}: ${r.plies} plies, ${r.result}`);
  }
  await white.quit();
  await black.quit();
}

main().then(() => process.exit(0), (err) => { console.error(String(err)); process.exit(1); });
