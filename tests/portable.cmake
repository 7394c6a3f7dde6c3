# The builds for other processors: the portable build cross-compiled for 64-bit ARM and run
# under qemu-aarch64 (perft and the bench signature; a cross build from scratch, about three
# minutes), and the processor check of the BMI2 and POPCNT builds under qemu-x86_64 models
# that lack their instructions (seconds). Both report themselves skipped without the tools.
if(TARSEL_BOTH_VARIANTS AND NOT TARSEL_SANITIZE)
  add_test(NAME portable_aarch64
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/portable_aarch64.sh ${CMAKE_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/aarch64 ${CMAKE_CURRENT_SOURCE_DIR}/data/bench_signature.txt)
  set_tests_properties(portable_aarch64 PROPERTIES LABELS "script" TIMEOUT 1200 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
  add_test(NAME cpu_check_qemu
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/cpu_check.sh $<TARGET_FILE:tarsel> $<TARGET_FILE:tarsel-popcnt>)
  set_tests_properties(cpu_check_qemu PROPERTIES LABELS "script" TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
