# The end-to-end tests under WASI: the tests are a program of this machine
# (they start processes and set up pipes, files and terminals), built here
# with its own compiler, and run the WebAssembly nibhex through the npm
# package's launcher under Node.js. Included by tests/CMakeLists.txt.
include(ExternalProject)
ExternalProject_Add(e2e_host
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/host
  BINARY_DIR ${CMAKE_BINARY_DIR}/e2e-host
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DNIBHEX_EXE=${NIBHEX_NPM_DIR}/nibhex.mjs
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
add_dependencies(e2e_host nibhex)
if(run_tests)
  add_test(NAME e2e_under_node COMMAND ${CMAKE_BINARY_DIR}/e2e-host/e2e_posix_test)
  set_tests_properties(e2e_under_node PROPERTIES ENVIRONMENT "NIBHEX_TEST_WRAPPER=${NIBHEX_NODE}"
                                                 TIMEOUT ${test_timeout})
endif()

# The web page in Debian's Chromium, driven by playwright-core from the npm
# registry (scripts/install-deps.sh installs both).
# Without them the test fails and says what to install; the build does not need them.
if(run_tests)
  add_test(NAME web_page_in_chromium COMMAND ${NIBHEX_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/browser/page.test.mjs)
  # Above the deadlines of its tests added up (tests/browser/page.test.mjs).
  set_tests_properties(web_page_in_chromium PROPERTIES ENVIRONMENT "NIBHEX_WEB_DIR=${CMAKE_BINARY_DIR}/web"
                                                       TIMEOUT 1500)
endif()
