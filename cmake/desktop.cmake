# --- The desktop program -------------------------------------------------------
# Our own window shell over GTK 3 and WebKitGTK (the reply-capable script
# message API needs 2.40), and the desktop program on top of it. Included from
# the top-level CMakeLists.txt after the `pilvo` target and CTest.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1>=2.40)

# The platform-neutral shell (windows by label, hooks and their rules, the
# page bridge, the scheme's requests) plus its GTK backend; a WebView2 backend
# would replace the files under src/shell/gtk/ and src/shell/posix/ only.
add_library(pilvo_shell STATIC
  src/shell/addresses.cpp
  src/shell/command.cpp
  src/shell/page_bridge.cpp
  src/shell/scheme.cpp
  src/shell/shell_core.cpp
  src/shell/posix/single_instance.cpp
  src/shell/gtk/document_scheme.cpp
  src/shell/gtk/gtk_shell.cpp
  src/shell/gtk/main_loop.cpp
  src/shell/gtk/monitor.cpp
  src/shell/gtk/run_shell.cpp
  src/shell/gtk/web_window.cpp
)
target_include_directories(pilvo_shell PUBLIC src)
target_link_libraries(pilvo_shell PUBLIC PkgConfig::WEBKIT nlohmann_json::nlohmann_json Threads::Threads)
target_compile_definitions(pilvo_shell PUBLIC G_LOG_DOMAIN="pilvo")

add_library(pilvo_desktop STATIC
  src/desktop/background_worker.cpp
  src/desktop/cache_reset.cpp
  src/desktop/command_arguments.cpp
  src/desktop/companion_commands.cpp
  src/desktop/companion_window.cpp
  src/desktop/configuration.cpp
  src/desktop/desktop_options.cpp
  src/desktop/desktop_program.cpp
  src/desktop/document_scheme_handler.cpp
  src/desktop/large_stack.cpp
  src/desktop/local_api_scheme.cpp
  src/desktop/main_window_rules.cpp
  src/desktop/native_commands.cpp
  src/desktop/pin_command.cpp
  src/desktop/pin_verifier.cpp
  src/desktop/update_command.cpp
  src/desktop/window_commands.cpp
)
target_link_libraries(pilvo_desktop PUBLIC pilvo_shell pilvo_server OpenSSL::Crypto)

target_link_libraries(pilvo PRIVATE pilvo_desktop)

if(BUILD_TESTING)
  # No display needed: commands and the shell's rules against a test double
  # of the shell, the page bridge's protocol, the local API on the document
  # scheme, the PIN verifier, the hand-over between two instances.
  add_executable(pilvo_desktop_tests
    tests/desktop/command_arguments_test.cpp
    tests/desktop/companion_test.cpp
    tests/desktop/desktop_options_test.cpp
    tests/desktop/local_api_scheme_test.cpp
    tests/desktop/main_window_rules_test.cpp
    tests/desktop/native_commands_test.cpp
    tests/desktop/page_bridge_test.cpp
    tests/desktop/pin_verifier_test.cpp
    tests/desktop/shell_core_test.cpp
    tests/desktop/single_instance_test.cpp
  )
  target_link_libraries(pilvo_desktop_tests PRIVATE pilvo_desktop GTest::gtest_main PkgConfig::TESSERACT
                        PkgConfig::POPPLER)
  target_include_directories(pilvo_desktop_tests PRIVATE tests/cpp)
  # Documents are read by this build's program, started as the worker.
  target_compile_definitions(pilvo_desktop_tests PRIVATE PILVO_BINARY="$<TARGET_FILE:pilvo>")
  add_dependencies(pilvo_desktop_tests pilvo)
  gtest_discover_tests(pilvo_desktop_tests DISCOVERY_TIMEOUT 30)

  # The real WebKitGTK window on a private virtual display that the test
  # starts itself (tests/shell/with-display), with a window manager and a
  # compositor; also launches the built program as separate processes.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(pilvo_window_tests
    tests/shell/companion_window_test.cpp
    tests/shell/harness.cpp
    tests/shell/local_api_test.cpp
    tests/shell/page_test.cpp
    tests/shell/program_test.cpp
    tests/shell/real_page_test.cpp
    tests/shell/shell_session.cpp
    tests/shell/title_bar_test.cpp
    tests/shell/window_test_main.cpp
  )
  target_link_libraries(pilvo_window_tests PRIVATE pilvo_desktop GTest::gtest PkgConfig::X11)
  target_include_directories(pilvo_window_tests PRIVATE tests/cpp tests/shell)
  target_compile_definitions(pilvo_window_tests PRIVATE
    PILVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PILVO_BINARY="$<TARGET_FILE:pilvo>"
    PILVO_OUTPUT_DIR="${CMAKE_SOURCE_DIR}/tests/output")
  add_dependencies(pilvo_window_tests pilvo)
  add_test(NAME desktop_window
    COMMAND ${CMAKE_SOURCE_DIR}/tests/shell/with-display $<TARGET_FILE:pilvo_window_tests>)
  set_tests_properties(desktop_window PROPERTIES TIMEOUT 600)
  # The companion again where no compositor runs: an opaque window instead.
  add_test(NAME desktop_window_uncomposited
    COMMAND ${CMAKE_SOURCE_DIR}/tests/shell/with-display $<TARGET_FILE:pilvo_window_tests>
            --gtest_filter=CompanionWindow.*)
  set_tests_properties(desktop_window_uncomposited PROPERTIES TIMEOUT 300 ENVIRONMENT PILVO_COMPOSITOR=none)
endif()
