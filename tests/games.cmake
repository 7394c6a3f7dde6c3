# Self-play games through a third-party UCI client (node-uci with chess.js): 20 games at 1 s + 0.1 s
# (half with two threads), two at 40 moves in 10 s and a 60 s sudden-death check; about five
# minutes on two cores, and the clocks bound every game, so 900 s leaves room for a slow machine.
# Needs the npm packages installed by `npm ci` in tests/games; without them the test is not registered.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/games/node_modules/node-uci AND NOT TARSEL_SANITIZE)
  find_program(NODE_EXECUTABLE node)
  if(NODE_EXECUTABLE)
    add_test(NAME games_through_uci_client
      COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/games/play_games.js $<TARGET_FILE:tarsel>
              ${TARSEL_SHARED_DATA_DIR}/openings/UHO_4060_v4.epd)
    set_tests_properties(games_through_uci_client PROPERTIES LABELS "script" TIMEOUT 900)
  endif()
endif()
