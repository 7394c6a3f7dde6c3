# The build and bench a distributed test farm's worker makes: `make EXE=...` from `git archive`
# output without CMake or git, both processor variants, four bench copies at once, read back with
# the worker's own patterns and compared with the recorded total (tests/data/bench_total.txt,
# the "Bench:" number of a commit that changes the search). Two builds from scratch: a few
# minutes.
if(TARSEL_BOTH_VARIANTS AND NOT TARSEL_SANITIZE)
add_test(NAME openbench_build
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/openbench_build.sh ${CMAKE_SOURCE_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/openbench ${CMAKE_CURRENT_SOURCE_DIR}/data/bench_total.txt)
set_tests_properties(openbench_build PROPERTIES LABELS "script" TIMEOUT 1200 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()
