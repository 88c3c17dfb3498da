# Source lists are globbed per folder so that adding a file to a subsystem
# needs no edit of a shared list; CONFIGURE_DEPENDS re-globs on every build.
function(vesk_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One GoogleTest binary per test folder: every *.cpp in it is linked together
# (or only those ONLY names).
function(vesk_add_test_folder name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS;ONLY" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  # ONLY: the folder's headers and just the test files named.
  if(T_ONLY)
    list(FILTER srcs INCLUDE REGEX "\\.h$")
    list(TRANSFORM T_ONLY PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/${name}/)
    list(APPEND srcs ${T_ONLY})
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE vesk-test-support ${T_LIBS})
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  vesk_precompile(test_${name} REUSE vesk-test-support)
  # A folder's test files share most of their headers and template
  # instances: compiled a batch at a time they cost a fraction of the time.
  if(VESK_UNITY)
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;TZ=UTC;VESK_CONFIG=${PROJECT_SOURCE_DIR}/config/vesk.dev.conf;VESK_SOURCE_DIR=${PROJECT_SOURCE_DIR};VESK_BIN_DIR=${CMAKE_BINARY_DIR}/bin;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/data;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-home/${name}/run;HOME=${CMAKE_BINARY_DIR}/test-home/${name}"
    TIMEOUT 300)
endfunction()
