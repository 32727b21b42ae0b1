# The desktop program's tests: the installed tree, the Debian package, the window's class and icon under
# Xvfb, and the window on Wayland in weston's headless back end. Included by tests/CMakeLists.txt.
set(PELORA_ICON_FOLDER ${CMAKE_BINARY_DIR}/data/icons/hicolor)

# The command line's desktop ways of starting: a disc image opened as a file, the demo, the version.
add_executable(pelora_command_line_tests command_line_test.cpp)
target_link_libraries(pelora_command_line_tests PRIVATE pelora_app GTest::gtest_main)
gtest_discover_tests(pelora_command_line_tests DISCOVERY_TIMEOUT 60)

# The packaging tests read the normal build's programs; the sanitizer builds leave them to it.
if(PELORA_SANITIZE STREQUAL "none")
  add_test(NAME desktop_install
    COMMAND ${PELORA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh
            ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/desktop-install)
  set_tests_properties(desktop_install PROPERTIES TIMEOUT 120 RESOURCE_LOCK xvfb)
  add_test(NAME desktop_deb COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/deb_test.sh ${CMAKE_BINARY_DIR}
           ${CMAKE_CURRENT_BINARY_DIR}/desktop-deb)
  set_tests_properties(desktop_deb PROPERTIES TIMEOUT 120)
endif()

add_test(NAME threads.window_desktop
  COMMAND ${PELORA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${CMAKE_CURRENT_SOURCE_DIR}/window_desktop_test.sh
          $<TARGET_FILE:pelora> ${CMAKE_BINARY_DIR}/demo/DEMO.DAT ${PELORA_ICON_FOLDER}
          ${CMAKE_CURRENT_BINARY_DIR}/window-desktop)
set_tests_properties(threads.window_desktop PROPERTIES LABELS threads TIMEOUT 120 RESOURCE_LOCK xvfb
  ENVIRONMENT "${PELORA_WINDOW_TEST_ENVIRONMENT}")

# A weston module that gives the headless back end a seat (SDL's Wayland driver needs one). weston loads
# it, so it carries none of the sanitizers' options.
enable_language(C)
pkg_check_modules(WESTON REQUIRED IMPORTED_TARGET libweston-10)
find_program(PELORA_WESTON weston REQUIRED)
add_library(pelora_weston_seat MODULE support/weston_seat.c)
set_target_properties(pelora_weston_seat PROPERTIES PREFIX "" COMPILE_OPTIONS "-Wall;-Wextra;-Werror" LINK_OPTIONS "")
target_link_libraries(pelora_weston_seat PRIVATE PkgConfig::WESTON)
add_test(NAME threads.window_wayland
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wayland_test.sh $<TARGET_FILE:pelora> ${CMAKE_BINARY_DIR}/demo/DEMO.DAT
          $<TARGET_FILE:pelora_weston_seat> ${CMAKE_CURRENT_BINARY_DIR}/window-wayland)
# SDL's Wayland driver loads the Wayland, EGL and keyboard libraries itself and unloads them before the
# leak check, so their blocks have no stack that names them: this test leaves leaks to the X11 window
# tests, which run the same code of ours.
set_tests_properties(threads.window_wayland PROPERTIES LABELS threads TIMEOUT 120
  ENVIRONMENT "SDL_AUDIODRIVER=dummy;LSAN_OPTIONS=detect_leaks=0;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan_wayland.supp:ignore_noninstrumented_modules=1")
