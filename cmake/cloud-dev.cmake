# `pilvo cloud-dev`: a local stand-in for the hosted cloud project, on a real
# PostgreSQL with the migrations of deploy/supabase, and its tests.
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)

set(PILVO_SUPABASE_DIR ${CMAKE_SOURCE_DIR}/deploy/supabase)
file(GLOB PILVO_MIGRATIONS CONFIGURE_DEPENDS ${PILVO_SUPABASE_DIR}/migrations/*.sql)
set(PILVO_CLOUD_SQL ${PILVO_GENERATED_DIR}/cloud_sql.cpp)
add_custom_command(
  OUTPUT ${PILVO_CLOUD_SQL}
  COMMAND ${CMAKE_COMMAND} -DBOOTSTRAP=${PILVO_SUPABASE_DIR}/local/bootstrap.sql
          -DMIGRATIONS_DIR=${PILVO_SUPABASE_DIR}/migrations -DOUTPUT=${PILVO_CLOUD_SQL}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed-cloud-sql.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/embed-cloud-sql.cmake ${PILVO_SUPABASE_DIR}/local/bootstrap.sql
          ${PILVO_MIGRATIONS}
  COMMENT "Embedding the cloud migrations"
  VERBATIM)

add_library(pilvo_cloud_dev STATIC
  src/cloud_dev/auth_service.cpp
  src/cloud_dev/caller.cpp
  src/cloud_dev/clock.cpp
  src/cloud_dev/cloud_dev_command.cpp
  src/cloud_dev/cloud_dev_options.cpp
  src/cloud_dev/cloud_http_server.cpp
  src/cloud_dev/cloud_router.cpp
  src/cloud_dev/connection_pool.cpp
  src/cloud_dev/jwt.cpp
  src/cloud_dev/migrate.cpp
  src/cloud_dev/outbox.cpp
  src/cloud_dev/password.cpp
  src/cloud_dev/pg.cpp
  src/cloud_dev/postgres_server.cpp
  src/cloud_dev/rest_errors.cpp
  src/cloud_dev/rest_query.cpp
  src/cloud_dev/rest_service.cpp
  src/cloud_dev/secrets.cpp
  src/cloud_dev/storage_service.cpp
  src/cloud_dev/test_hooks.cpp
  ${PILVO_CLOUD_SQL}
)
target_include_directories(pilvo_cloud_dev PUBLIC src)
target_link_libraries(pilvo_cloud_dev PUBLIC pilvo_net PkgConfig::LIBPQ OpenSSL::Crypto PkgConfig::HTTPLIB
                      nlohmann_json::nlohmann_json Threads::Threads)

target_link_libraries(pilvo PRIVATE pilvo_cloud_dev)

if(BUILD_TESTING)
  # Each program starts one PostgreSQL for all of its tests, so it runs as a
  # single CTest test rather than one process per test case.
  function(pilvo_cloud_db_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE pilvo_cloud_dev GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
  endfunction()
  pilvo_cloud_db_test(pilvo_cloud_sql_tests tests/cpp/cloud_records_sql_test.cpp)
  pilvo_cloud_db_test(pilvo_cloud_dev_tests tests/cpp/cloud_dev_router_test.cpp)

  add_executable(pilvo_cloud_unit_tests
    tests/cpp/cloud_dev_options_test.cpp
    tests/cpp/cloud_rest_query_test.cpp
    tests/cpp/cloud_tokens_test.cpp
  )
  target_link_libraries(pilvo_cloud_unit_tests PRIVATE pilvo_cloud_dev GTest::gtest_main)
  gtest_discover_tests(pilvo_cloud_unit_tests DISCOVERY_TIMEOUT 30)
endif()
