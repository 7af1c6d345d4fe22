# Writes commit.txt and release.json for the build. Both are left untouched
# while the commit stays the same, so the documents are not repacked needlessly.
execute_process(
  COMMAND git rev-parse --short=12 HEAD
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE commit
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE git_result)
if(NOT git_result EQUAL 0 OR commit STREQUAL "")
  set(commit "000000000000")
endif()

set(commit_file ${OUTPUT_DIR}/commit.txt)
set(previous "")
if(EXISTS ${commit_file})
  file(READ ${commit_file} previous)
endif()
if(NOT previous STREQUAL commit OR NOT EXISTS ${OUTPUT_DIR}/release.json)
  string(TIMESTAMP built_at "%Y-%m-%dT%H:%M:%SZ" UTC)
  file(WRITE ${OUTPUT_DIR}/release.json
    "{\n  \"version\": \"${VERSION}\",\n  \"commit\": \"${commit}\",\n  \"builtAt\": \"${built_at}\"\n}\n")
  file(WRITE ${commit_file} "${commit}")
endif()
