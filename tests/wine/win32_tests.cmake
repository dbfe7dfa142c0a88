# The suites as Windows programs (the WIN32 cross build), run under Wine by tests/wine/wine-run.
#
# GoogleTest is built from Debian's sources with the cross compiler and linked statically.
# Every test program runs through the runner, in the build's own Wine prefix
# (build/<dir>/wine/prefix); a test that needs serial ports or the emulated board gets them
# from the runner, which lets one such program at a time have the prefix's COM ports.
# By hand: scripts/build windows, then xvfb-run -a ctest --test-dir build/windows (the
# cross-platform check also wants the Linux build, scripts/build normal); scripts/test makes
# a fresh prefix first and stops its server at the end.
include(GoogleTest)

set(TARVEX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest)")
if(NOT EXISTS ${TARVEX_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${TARVEX_GTEST_SOURCE_DIR} (Debian's googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${TARVEX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(tarvex_wine_runner ${CMAKE_CURRENT_LIST_DIR}/wine-run)
set(tarvex_wine_prefix ${CMAKE_BINARY_DIR}/wine/prefix)

# The emulated board is a Linux program: built here with the build host's own compiler.
find_program(TARVEX_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
set(tarvex_host_boardsim ${CMAKE_BINARY_DIR}/host/boardsim)
set(tarvex_boardsim_dir ${CMAKE_SOURCE_DIR}/tools/boardsim)
add_custom_command(
  OUTPUT ${tarvex_host_boardsim}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${TARVEX_HOST_CXX} -std=c++17 -O2 -o ${tarvex_host_boardsim}
          ${tarvex_boardsim_dir}/main.cpp ${tarvex_boardsim_dir}/decoder.cpp
          ${tarvex_boardsim_dir}/reply.cpp -lutil
  DEPENDS ${tarvex_boardsim_dir}/main.cpp ${tarvex_boardsim_dir}/decoder.cpp
          ${tarvex_boardsim_dir}/reply.cpp ${tarvex_boardsim_dir}/decoder.h
          ${tarvex_boardsim_dir}/reply.h
  COMMENT "Building the emulated board for the build host")
add_custom_target(host_boardsim ALL DEPENDS ${tarvex_host_boardsim})

# Every test program's entry: GoogleTest's, its output unbuffered (test_main.cpp).
add_library(tarvex_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
target_link_libraries(tarvex_test_main PUBLIC GTest::gtest)

# The Linux layer's test hooks that the shared suites call, in their Windows form.
add_library(tarvex_test_hooks STATIC ${CMAKE_SOURCE_DIR}/tests/support/win32_hooks.cpp)
target_link_libraries(tarvex_test_hooks PUBLIC platform)

# tarvex_test(NAME SOURCES a.cpp ... LIBS lib ... [THREADED] [GUI] [LOCK] [PORTS "A:B,C:D"]
#             [BOARD N] [BOARD_MODE now|timed|never])
# GUI: the program makes windows (an X display is needed). PORTS and BOARD take the prefix's
# COM ports for the program's run; LOCK takes them with none linked (COM4 then leads nowhere).
# As on Linux, one CTest test per case; LIBS of the Linux layer's toolkit are left out.
function(tarvex_test name)
  cmake_parse_arguments(T "THREADED;GUI;LOCK" "PORTS;BOARD;BOARD_MODE" "SOURCES;LIBS" ${ARGN})
  set(libs)
  foreach(lib ${T_LIBS})
    if(NOT lib MATCHES "^Qt6::")
      list(APPEND libs ${lib})
    endif()
  endforeach()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${libs} tarvex_test_hooks GTest::gtest
                        tarvex_test_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/win32_compat.h)
  set(runner ${tarvex_wine_runner} --prefix ${tarvex_wine_prefix})
  if(T_PORTS)
    list(APPEND runner --ports ${T_PORTS})
  endif()
  if(T_BOARD)
    if(NOT T_BOARD_MODE)
      set(T_BOARD_MODE now)
    endif()
    list(APPEND runner --board ${T_BOARD} --board-mode ${T_BOARD_MODE}
         --boardsim ${tarvex_host_boardsim})
    add_dependencies(${name} host_boardsim)
  endif()
  if(T_GUI)
    list(APPEND runner --gui)
  endif()
  if(T_LOCK)
    list(APPEND runner --lock)
  endif()
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${runner})
  set(labels unit wine)
  if(T_THREADED)
    set(labels threaded wine)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()

# The suites of the system's code; those of the Linux layer and of the board program itself
# stay on Linux.
foreach(dir panes motion gcode generator outline operation prep window_win32 platform_win32)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_BINARY_DIR}/${dir})
  endif()
endforeach()

# The real program under Wine and the X display: its window, a click through the X server,
# its end on WM_CLOSE.
if(TARGET tarvex)
  add_executable(window_probe ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp)
  add_test(NAME Smoke.TarvexExeUnderWine
           COMMAND ${tarvex_wine_runner} --prefix ${tarvex_wine_prefix} --board 4
                   --boardsim ${tarvex_host_boardsim} --gui --host
                   ${CMAKE_CURRENT_LIST_DIR}/smoke_tarvex.sh $<TARGET_FILE:tarvex>
                   $<TARGET_FILE:window_probe>)
  set_tests_properties(Smoke.TarvexExeUnderWine PROPERTIES LABELS "wine" TIMEOUT 180)
  add_test(NAME Smoke.JogsThroughTheWindowMoveByTheirTime
           COMMAND ${tarvex_wine_runner} --prefix ${tarvex_wine_prefix} --board 4
                   --boardsim ${tarvex_host_boardsim} --gui --host
                   ${CMAKE_CURRENT_LIST_DIR}/jog_tarvex.sh $<TARGET_FILE:tarvex>
                   $<TARGET_FILE:window_probe>)
  set_tests_properties(Smoke.JogsThroughTheWindowMoveByTheirTime PROPERTIES LABELS "wine"
                       TIMEOUT 240)
endif()

# The worked example through both programs: the two boards' logs compared. The Linux side is
# the Linux build's own window suite.
set(TARVEX_LINUX_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/normal
    CACHE PATH "the Linux build whose program the cross-platform check compares with")
if(TARGET window_win32_test)
  add_test(NAME CrossPlatform.WorkedExampleBoardLogsMatch
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/compare_worked_example.sh
                   ${TARVEX_LINUX_BUILD_DIR}/tests/window/window_test ${tarvex_wine_runner}
                   ${tarvex_wine_prefix} ${tarvex_host_boardsim}
                   $<TARGET_FILE:window_win32_test>)
  set_tests_properties(CrossPlatform.WorkedExampleBoardLogsMatch PROPERTIES LABELS "wine"
                       TIMEOUT 600)
endif()

# tarvex-prep's conversions and checks through both programs: the same files, reports and
# exit statuses, byte for byte. The Linux side is the Linux build's own tarvex-prep.
if(TARGET tarvex-prep)
  add_test(NAME CrossPlatform.PrepOutputsMatch
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/compare_prep_outputs.sh
                   ${TARVEX_LINUX_BUILD_DIR}/window/tarvex-prep ${tarvex_wine_runner}
                   ${tarvex_wine_prefix} $<TARGET_FILE:tarvex-prep>
                   ${CMAKE_SOURCE_DIR}/tests/prep/data)
  set_tests_properties(CrossPlatform.PrepOutputsMatch PROPERTIES LABELS "wine" TIMEOUT 600)
endif()
