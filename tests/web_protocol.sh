#!/bin/sh
# tests/web_protocol.sh <test binary> <source dir>
# The protocol suite's core cases with the WebAssembly engine under node as the engine: each
# case starts `node build-web/tarsel.js` (through tests/web_engine.sh) instead of the native
# binary and talks to it over pipes. The long fuzz and timing cases stay with the native suite,
# and so do those that read the engine's files back from the disk (in the WebAssembly build the
# log and the hash file live in its in-memory file system). About two minutes. Exit 77
# (skipped) when make web has not been run.
set -eu
bin=$1
src=$2
[ -f "$src/build-web/tarsel.js" ] || { echo "SKIPPED: no build-web/tarsel.js (run make web)"; exit 77; }
# The core: start, readiness, line handling and exit status; searches by depth, nodes and
# clock, "stop", "ponderhit", MultiPV, threads, and commands during a search. (The option
# listing itself differs by design: "Threads" and "Hash" have the browser's limits.)
filter='ThreadsUciSession.IsReadyWithLeadingBlanksAndCarriageReturn:ThreadsUciSession.ProcessEndsWithTheRightStatus'
filter="$filter:ThreadsUciSession.LongLinesAreCutSafely:ThreadsUciSession.TableMemorySentDuringASearchIsAppliedAfterIt"
filter="$filter:ThreadsProtocolSearch.DepthOneRunsOneIteration:ThreadsProtocolSearch.DepthLimitIsReachedAndNotPassed"
filter="$filter:ThreadsProtocolSearch.SingleLegalMoveStopsAfterFiveIterations:ThreadsProtocolSearch.GoIsRefusedWhileSearching"
filter="$filter:ThreadsProtocolSearch.StopEndsInfiniteAndNodeSearches:ThreadsProtocolSearch.PonderhitTurnsPonderingIntoATimedSearch"
filter="$filter:ThreadsProtocolSearch.OptionsSentDuringASearchApplyWhenItEnds"
filter="$filter:ThreadsProtocolSearch.CommandsSentDuringASearchRunAfterItsBestmoveInOrder"
filter="$filter:ThreadsProtocolSearch.PerftDuringAClockSearchWaitsAndCostsTheClockNothing"
filter="$filter:ThreadsProtocolSearch.QuitOrEndOfInputDuringASearchEndsWithStatusZero"
filter="$filter:ThreadsProtocolSearch.IsreadyIsAnsweredDuringASearch:ThreadsProtocolSearch.MultiPvNeverListsMoreLinesThanMoves"
filter="$filter:ThreadsProtocolSearch.SeveralThreadsAnswerLegally:ThreadsProtocolSearch.MateInOneIsPlayed"
filter="$filter:ThreadsProtocolSearch.NoLegalMoveAnswersNullMove"
TARSEL_ENGINE="$src/tests/web_engine.sh" exec "$bin" --gtest_filter="$filter"
