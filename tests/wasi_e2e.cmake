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

# Node.js from the npm registry, beside the machine's own: each node-N that
# tests/browser/package.json pins (18, the oldest that the package supports,
# and those that users run now), which npm ci there installs
# (scripts/install-deps.sh runs it). Without them those tests fail and say so.
set(nibhex_nodes node)
set(NIBHEX_NODE_node ${NIBHEX_NODE})
set(tools ${PROJECT_SOURCE_DIR}/tests/browser)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tools}/package.json)
file(READ ${tools}/package.json package)
string(JSON count LENGTH "${package}" devDependencies)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON key MEMBER "${package}" devDependencies ${i})
  if(key MATCHES "^node-([0-9]+)$")
    list(APPEND nibhex_nodes node${CMAKE_MATCH_1})
    set(NIBHEX_NODE_node${CMAKE_MATCH_1} ${tools}/node_modules/${key}/bin/node)
  endif()
endforeach()
if(run_tests)
  foreach(name IN LISTS nibhex_nodes)
    add_test(NAME e2e_under_${name} COMMAND ${CMAKE_BINARY_DIR}/e2e-host/e2e_posix_test)
    set_tests_properties(e2e_under_${name} PROPERTIES ENVIRONMENT "NIBHEX_TEST_WRAPPER=${NIBHEX_NODE_${name}}"
                                                      TIMEOUT ${test_timeout})
  endforeach()
  # Each Node.js that package.json pins has its tests here and below, as the
  # versions of the programs they run say: a reading of it that missed one
  # would drop that Node.js's tests with none failing.
  set(pinned_programs)
  foreach(name IN LISTS nibhex_nodes)
    if(NOT name STREQUAL "node")
      list(APPEND pinned_programs ${NIBHEX_NODE_${name}})
    endif()
  endforeach()
  add_test(NAME every_pinned_node_is_tested COMMAND ${NIBHEX_NODE} ${tools}/pinned-nodes.mjs ran ${pinned_programs})
  set_tests_properties(every_pinned_node_is_tested PROPERTIES TIMEOUT ${test_timeout})
endif()

# The library under each Node.js, with its addon and with the addon kept
# out (NIBHEX_PORTABLE=1); under the machine's again as in an engine without
# Node's Buffer; and its plain JavaScript encoder under node --jitless,
# which has no WebAssembly. And the memory of large listings made and
# dropped, given back, each way under each Node.js.
if(run_tests)
  # way_<name>: the encoder that must list, then the command.
  foreach(name IN LISTS nibhex_nodes)
    set(way_${name} native ${NIBHEX_NODE_${name}})
    set(way_${name}_portable wasm ${NIBHEX_NODE_${name}})
    list(APPEND library_ways ${name} ${name}_portable)
  endforeach()
  set(way_node_without_buffer wasm-bare ${NIBHEX_NODE})
  set(way_jitless script ${NIBHEX_NODE} --jitless)
  foreach(name IN LISTS library_ways ITEMS node_without_buffer jitless)
    set(way ${way_${name}})
    list(POP_FRONT way encoder)
    set(portable 1)
    if(encoder STREQUAL "native")
      set(portable "")
    endif()
    set(environment NIBHEX_NPM_DIR=${NIBHEX_NPM_DIR} NIBHEX_ENCODER=${encoder} NIBHEX_PORTABLE=${portable})
    add_test(NAME library_under_${name} COMMAND ${way} --test ${CMAKE_CURRENT_SOURCE_DIR}/library/library.test.mjs)
    set_tests_properties(library_under_${name} PROPERTIES
      ENVIRONMENT "${environment};NIBHEX_NATIVE=${CMAKE_BINARY_DIR}/native/nibhex" TIMEOUT ${test_timeout})
    if(name IN_LIST library_ways)
      add_test(NAME library_memory_under_${name} COMMAND ${way} --test ${CMAKE_CURRENT_SOURCE_DIR}/library/memory.test.mjs)
      set_tests_properties(library_memory_under_${name} PROPERTIES ENVIRONMENT "${environment}"
                           TIMEOUT ${test_timeout} RESOURCE_LOCK large_memory)
    endif()
  endforeach()
  # The package installed, through import and require, with its addon and
  # with every way of its not loading, under each Node.js.
  foreach(name IN LISTS nibhex_nodes)
    add_test(NAME library_falls_back_under_${name}
             COMMAND ${NIBHEX_NODE_${name}} --test ${CMAKE_CURRENT_SOURCE_DIR}/library/fallback.test.mjs)
    set_tests_properties(library_falls_back_under_${name} PROPERTIES
      ENVIRONMENT "NIBHEX_NPM_DIR=${NIBHEX_NPM_DIR};NIBHEX_NATIVE=${CMAKE_BINARY_DIR}/native/nibhex"
      TIMEOUT ${test_timeout})
  endforeach()
  # The module's one call, given addresses that are not its to write.
  add_test(NAME library_module_writes_only_its_memory
           COMMAND ${NIBHEX_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/library/module.test.mjs)
  set_tests_properties(library_module_writes_only_its_memory PROPERTIES
    ENVIRONMENT "NIBHEX_MODULE=$<TARGET_FILE:nibhex_web>" TIMEOUT ${test_timeout})
  # The READMEs' examples for Node.js, as pasted, under each.
  foreach(name IN LISTS nibhex_nodes)
    add_test(NAME readme_examples_under_${name}
             COMMAND ${NIBHEX_NODE_${name}} --test ${CMAKE_CURRENT_SOURCE_DIR}/library/readme.test.mjs)
    set_tests_properties(readme_examples_under_${name} PROPERTIES
      ENVIRONMENT "NIBHEX_NPM_DIR=${NIBHEX_NPM_DIR};NIBHEX_NATIVE=${CMAKE_BINARY_DIR}/native/nibhex"
      TIMEOUT ${test_timeout})
  endforeach()
  # On a page's thread and in a module worker in Chromium, with WebAssembly
  # and with a policy that refuses it; and the package README's browser
  # example. Above the deadlines of its five tests added up.
  add_test(NAME library_in_chromium COMMAND ${NIBHEX_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/library/browser.test.mjs)
  set_tests_properties(library_in_chromium PROPERTIES
    ENVIRONMENT "NIBHEX_NPM_DIR=${NIBHEX_NPM_DIR};NIBHEX_NATIVE=${CMAKE_BINARY_DIR}/native/nibhex"
    TIMEOUT 1100)
endif()

# The web page in Debian's Chromium, driven by playwright-core from the npm
# registry (scripts/install-deps.sh installs both).
# Without them the test fails and says what to install; the build does not need them.
if(run_tests)
  add_test(NAME web_page_in_chromium COMMAND ${NIBHEX_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/browser/page.test.mjs)
  # Above the deadlines of its tests added up (tests/browser/page.test.mjs).
  set_tests_properties(web_page_in_chromium PROPERTIES ENVIRONMENT "NIBHEX_WEB_DIR=${CMAKE_BINARY_DIR}/web"
                                                       TIMEOUT 1800)
  # Lighthouse's accessibility, best-practices and SEO scores, and axe in each
  # of the page's states.
  add_test(NAME web_page_audits COMMAND ${NIBHEX_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/browser/audit.test.mjs)
  set_tests_properties(web_page_audits PROPERTIES ENVIRONMENT "NIBHEX_WEB_DIR=${CMAKE_BINARY_DIR}/web" TIMEOUT 700)
endif()
