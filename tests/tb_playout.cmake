# Tablebase endgames played out through a third-party UCI client: a few won and drawn 5-piece
# positions drawn from the shared Syzygy folder, tarsel with the tables against Debian's
# stockfish without them (tools/tb_playout.js). Every win must be won, every draw held, every
# move legal. A fixed seed keeps the positions the same from run to run; about a minute and a half.
# Needs node with the npm packages of tests/games and /usr/games/stockfish; without them the test
# is registered and CTest reports it as skipped with the reason.
if(NOT TARSEL_SANITIZE)
  find_program(NODE_EXECUTABLE node)
  find_program(STOCKFISH_EXECUTABLE stockfish PATHS /usr/games)
  set(reason "")
  if(NOT NODE_EXECUTABLE)
    set(reason "node is not installed")
  elseif(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/games/node_modules/node-uci)
    set(reason "the npm packages are missing: run 'make test' (it runs npm ci in tests/games) or npm ci there")
  elseif(NOT STOCKFISH_EXECUTABLE)
    set(reason "stockfish is not installed (Debian package stockfish)")
  elseif(NOT EXISTS ${TARSEL_SHARED_DATA_DIR}/syzygy/KRPvKR.rtbz)
    set(reason "the shared Syzygy folder ${TARSEL_SHARED_DATA_DIR}/syzygy is missing")
  endif()
  if(reason STREQUAL "")
    add_test(NAME tablebase_playout
      COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/tb_playout.js --engine $<TARGET_FILE:tarsel>
              --opponent ${STOCKFISH_EXECUTABLE} --syzygy ${TARSEL_SHARED_DATA_DIR}/syzygy
              --wins 3 --draws 2 --movetime 200 --seed 1 --max-plies 300)
    set_tests_properties(tablebase_playout PROPERTIES LABELS "script" TIMEOUT 600 RUN_SERIAL TRUE)
  else()
    add_test(NAME tablebase_playout COMMAND sh -c "echo 'SKIPPED: tablebase play-out: ${reason}'; exit 77")
    set_tests_properties(tablebase_playout PROPERTIES LABELS "script" SKIP_RETURN_CODE 77)
  endif()
endif()
