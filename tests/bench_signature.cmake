# The bench signature: "tarsel bench 1 8" twice with the BMI2 build and once with the POPCNT
# build; equal totals that match tests/data/bench_signature.txt.
if(TARSEL_BOTH_VARIANTS)
add_test(NAME bench_signature
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/bench_signature.sh $<TARGET_FILE:tarsel> $<TARGET_FILE:tarsel-popcnt>
          ${CMAKE_CURRENT_SOURCE_DIR}/data/bench_signature.txt 8)
set_tests_properties(bench_signature PROPERTIES LABELS "script" TIMEOUT 1200)
endif()
