# Self-play games through a third-party UCI client (node-uci with chess.js): 20 games at 1 s + 0.1 s
# (half with two threads), two at 40 moves in 10 s and a 60 s sudden-death check; about five
# minutes on two cores, and the clocks bound every game, so 900 s leaves room for a slow machine.
# Needs Node.js and the npm packages that `make test` installs into tests/games (npm ci). Without
# them the test is still registered, and CTest reports it as skipped with the reason. Beside it,
# one game with a real opening book (book_game.js) and the soak runner's self-test (soak_selftest.js).
if(NOT TARSEL_SANITIZE)
  find_program(NODE_EXECUTABLE node)
  if(NODE_EXECUTABLE AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/games/node_modules/node-uci)
    add_test(NAME games_through_uci_client
      COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/games/play_games.js $<TARGET_FILE:tarsel>
              ${TARSEL_SHARED_DATA_DIR}/openings/UHO_4060_v4.epd)
    set_tests_properties(games_through_uci_client PROPERTIES LABELS "script" TIMEOUT 900 RUN_SERIAL TRUE)
    # One game with a real Polyglot book (Debian's gnuchess-book): book moves from the start
    # position until the book runs out, then searches. About 20 s; the script reports itself as
    # skipped when the book is not installed.
    add_test(NAME book_game_through_uci_client
      COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/games/book_game.js $<TARGET_FILE:tarsel>
              /usr/share/games/gnuchess/book.bin)
    set_tests_properties(book_game_through_uci_client PROPERTIES LABELS "script" TIMEOUT 120 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
    # The soak runner (tools/soak.js) on short soaks of fake engines that each break in one way
    # (illegal move, exit mid-game, silent search, time loss, bad quit status, deaf ponder): each
    # fault must be reported, a hung engine killed and the soak carried on. About 20 s; no tarsel.
    add_test(NAME soak_runner_selftest COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/games/soak_selftest.js)
    set_tests_properties(soak_runner_selftest PROPERTIES LABELS "script" TIMEOUT 120)
  else()
    if(NOT NODE_EXECUTABLE)
      set(reason "node is not installed")
    else()
      set(reason "the npm packages are missing: run 'make test' (it runs npm ci in tests/games) or npm ci there")
    endif()
    add_test(NAME games_through_uci_client
      COMMAND sh -c "echo 'SKIPPED: game test through the UCI client: ${reason}'; exit 77")
    set_tests_properties(games_through_uci_client PROPERTIES LABELS "script" SKIP_RETURN_CODE 77)
    add_test(NAME book_game_through_uci_client
      COMMAND sh -c "echo 'SKIPPED: book game through the UCI client: ${reason}'; exit 77")
    set_tests_properties(book_game_through_uci_client PROPERTIES LABELS "script" SKIP_RETURN_CODE 77)
    add_test(NAME soak_runner_selftest
      COMMAND sh -c "echo 'SKIPPED: soak runner self-test: ${reason}'; exit 77")
    set_tests_properties(soak_runner_selftest PROPERTIES LABELS "script" SKIP_RETURN_CODE 77)
  endif()
endif()
