// A small UCI engine with a chosen fault, for checking that the soak runner (tools/soak.js)
// notices each one. It plays legal moves at once (a fixed choice per position) and answers
// "go ponder" with "ponderhit" or "stop" as a real engine does, until the `at`-th search of a
// game (counted from "ucinewgame"), where the fault strikes:
//   good         no fault
//   illegal      answers a move that is not legal ("bestmove e4e4")
//   exit         the process ends with status 3 in the middle of the search
//   hang         never answers that "go" (nor any later command)
//   slow         answers 300 ms after its whole clock has run out
//   quit-status  no fault in play, but "quit" ends the process with status 1
//   deaf-stop    ignores "stop" during ponder searches from the `at`-th search on (pondering
//                must be on)
//
//   node fake_uci_engine.js MODE [AT]
//
// With FAKE_UCI_LOG set, every line received is appended to that file as "<pid> <line>".
'use strict';
const fs = require('fs');
const readline = require('readline');
const { Chess } = require('chess.js');

const mode = process.argv[2] || 'good';
const at = Number(process.argv[3] || 3);
const logFile = process.env.FAKE_UCI_LOG;

let chess = new Chess();
let position = { head: '', moves: [] };  // the last "position" command, to play only the new moves
let searches = 0;
let pondering = null;  // the "go" arguments of a ponder search waiting for "ponderhit" or "stop"
let silent = false;
let multiPv = 1;

function say(line) {
  process.stdout.write(`${line}\n`);
}

function uciOf(move) {
  return move.from + move.to + (move.promotion || '');
}

// The move played: the same for the same position, spread over the legal moves. With `shift` 1
// another one (the ponder move of every other move of a side, so that pondering meets both hits
// and misses).
function choose(position, shift = 0) {
  const moves = position.moves({ verbose: true }).map(uciOf).sort();
  if (!moves.length) return null;
  let hash = 0;
  for (const c of position.fen()) hash = (Math.imul(hash, 31) + c.charCodeAt(0)) >>> 0;
  return moves[(hash + shift) % moves.length];
}

function setPosition(words) {
  const movesAt = words.indexOf('moves');
  const head = words.slice(1, movesAt < 0 ? words.length : movesAt);
  const moves = movesAt < 0 ? [] : words.slice(movesAt + 1);
  const known = head.join(' ') === position.head && position.moves.every((m, i) => moves[i] === m);
  if (!known) chess = head[0] === 'fen' ? new Chess(head.slice(1).join(' ')) : new Chess();
  for (const m of moves.slice(known ? position.moves.length : 0)) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
  position = { head: head.join(' '), moves };
}

function goArgs(words) {
  const args = {};
  for (let i = 1; i < words.length; i++) {
    if (words[i] === 'ponder' || words[i] === 'infinite') args[words[i]] = true;
    else if (/^\d+$/.test(words[i + 1] || '')) { args[words[i]] = Number(words[i + 1]); i++; }
  }
  return args;
}

function answer(search, faulty) {
  if (faulty && mode === 'illegal') return say('bestmove e4e4');
  const best = choose(chess);
  const others = chess.moves({ verbose: true }).map(uciOf).filter((m) => m !== best);
  [best, ...others].slice(0, multiPv).forEach((m, i) => say(`info depth 1 multipv ${i + 1} score cp 0 nodes 1 pv ${m}`));
  chess.move({ from: best.slice(0, 2), to: best.slice(2, 4), promotion: best[4] });
  const reply = choose(chess, Math.floor(position.moves.length / 2) % 2);
  chess.undo();
  say(`bestmove ${best}${reply ? ` ponder ${reply}` : ''}`);
}

function go(words) {
  searches += 1;
  const search = goArgs(words);
  const faulty = searches === at;
  if (faulty && mode === 'exit') process.exit(3);
  if (faulty && mode === 'hang') { silent = true; return; }
  if (search.ponder) { pondering = { search, faulty }; return; }
  if (faulty && mode === 'slow') {
    const clock = chess.turn() === 'w' ? search.wtime : search.btime;
    setTimeout(() => answer(search, faulty), (clock || 0) + 300);
    return;
  }
  answer(search, faulty);
}

const input = readline.createInterface({ input: process.stdin });
input.on('line', (raw) => {
  const line = raw.trim();
  if (logFile) fs.appendFileSync(logFile, `${process.pid} ${line}\n`);
  if (silent) return;
  const words = line.split(/\s+/);
  switch (words[0]) {
    case 'uci':
      say(`id name fake-${mode}`);
      say('id author tarsel tests');
      for (const o of ['Threads type spin default 1 min 1 max 128', 'Hash type spin default 16 min 1 max 65536',
        'Clear Hash type button', 'Ponder type check default false', 'MultiPV type spin default 1 min 1 max 218',
        'OwnBook type check default false', 'Overhead ms type spin default 50 min 0 max 10000',
        'Use MCTS type check default false']) say(`option name ${o}`);
      say('uciok');
      break;
    case 'isready': say('readyok'); break;
    case 'ucinewgame': searches = 0; break;
    case 'setoption': {
      const option = /^setoption name (.+?)(?: value (.*))?$/.exec(line);
      if (option && option[1].toLowerCase() === 'multipv') multiPv = Math.max(1, Number(option[2]) || 1);
      break;
    }
    case 'position': setPosition(words); break;
    case 'go': go(words); break;
    case 'ponderhit':
      if (pondering) { const p = pondering; pondering = null; answer(p.search, p.faulty); }
      break;
    case 'stop':
      if (pondering && !(mode === 'deaf-stop' && searches >= at)) { const p = pondering; pondering = null; answer(p.search, false); }
      break;
    case 'quit': process.exit(mode === 'quit-status' ? 1 : 0); break;
    default: break;
  }
});
input.on('close', () => process.exit(0));
