# The WebAssembly engine, built by `make web` into build-web/ (the Makefile's test-web step
# builds it, then runs the label "web"): its bench signature under node, "stop" in the
# single-threaded build (alpha-beta and Monte-Carlo), the protocol suite's core cases under
# node, and the analysis page in headless chromium, cross-origin isolated (threads) and not
# (one thread). Each reports itself skipped when build-web/, node, chromium or
# the npm packages of web/ are missing. About two minutes together.
if(NOT TARSEL_SANITIZE)
  set(TARSEL_WEB_DIR ${CMAKE_SOURCE_DIR}/build-web)
  add_test(NAME web_bench_signature
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/web_bench_signature.sh ${TARSEL_WEB_DIR}
            ${CMAKE_CURRENT_SOURCE_DIR}/data/bench_signature.txt 8)
  set_tests_properties(web_bench_signature PROPERTIES LABELS "web" TIMEOUT 600 SKIP_RETURN_CODE 77)
  add_test(NAME web_single_thread_stop
    COMMAND node ${CMAKE_CURRENT_SOURCE_DIR}/web_single_stop.js ${TARSEL_WEB_DIR})
  set_tests_properties(web_single_thread_stop PROPERTIES LABELS "web" TIMEOUT 300 SKIP_RETURN_CODE 77)
  add_test(NAME web_node_protocol
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/web_protocol.sh $<TARGET_FILE:tarsel_tests> ${CMAKE_SOURCE_DIR})
  set_tests_properties(web_node_protocol PROPERTIES LABELS "web" TIMEOUT 1200 SKIP_RETURN_CODE 77)
  add_test(NAME web_browser
    COMMAND sh -c "[ -f '${TARSEL_WEB_DIR}/tarsel.js' ] || { echo 'SKIPPED: no build-web (run make web)'; exit 77; }; \
[ -x /usr/bin/chromium ] || { echo 'SKIPPED: chromium is not installed'; exit 77; }; \
[ -d '${CMAKE_SOURCE_DIR}/web/node_modules/puppeteer-core' ] || { echo 'SKIPPED: npm ci in web/ has not run'; exit 77; }; \
exec node '${CMAKE_SOURCE_DIR}/web/tests/browser_test.js' '${TARSEL_WEB_DIR}'")
  set_tests_properties(web_browser PROPERTIES LABELS "web" TIMEOUT 900 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endif()
