# Each source folder is one library by glob, so adding a file never needs a CMake edit.
function(zbk_glob_sources out)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_SOURCE_DIR}/${dir}/*.h
      ${CMAKE_SOURCE_DIR}/${dir}/*.qrc)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# zbk_test(name LIBS ... [ENV ...]) builds tests/<name>/**/*.cpp into zbk_tests_<name>.
function(zbk_test name)
  cmake_parse_arguments(T "GUI" "SHARDS" "LIBS;ENV" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(zbk_tests_${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  if(T_GUI)
    target_compile_definitions(zbk_tests_${name} PRIVATE ZBK_TEST_GUI=1)
    target_link_libraries(zbk_tests_${name} PRIVATE Qt6::Gui)
  endif()
  target_link_libraries(zbk_tests_${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(zbk_tests_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(zbk_tests_${name} PRIVATE
    ZBK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZBK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(env "QT_QPA_PLATFORM=offscreen" ${T_ENV})
  if(NOT T_SHARDS)
    add_test(NAME ${name} COMMAND zbk_tests_${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
    return()
  endif()
  # Long programs run as parallel shards of one binary.
  math(EXPR last "${T_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}_${i} COMMAND zbk_tests_${name} --gtest_brief=1)
    set_tests_properties(${name}_${i} PROPERTIES TIMEOUT 900
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()
