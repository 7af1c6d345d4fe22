# Writes a C++ source that carries the local bootstrap and the migrations of
# deploy/supabase, so `pilvo cloud-dev` and its tests run exactly those files.
# Inputs: BOOTSTRAP (file), MIGRATIONS_DIR (folder of *.sql), OUTPUT (file).
file(GLOB migrations ${MIGRATIONS_DIR}/*.sql)
list(SORT migrations)

function(literal path out)
  file(READ ${path} content)
  string(FIND "${content}" ")pilvo_sql\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} contains the literal delimiter")
  endif()
  set(${out} "R\"pilvo_sql(${content})pilvo_sql\"" PARENT_SCOPE)
endfunction()

literal(${BOOTSTRAP} bootstrap)
set(text "// Generated from deploy/supabase by cmake/embed-cloud-sql.cmake.\n")
string(APPEND text "#include \"cloud_dev/cloud_sql.hpp\"\n\nnamespace pilvo::cloud_sql {\n\n")
string(APPEND text "const char* bootstrap() {\n  return ${bootstrap};\n}\n\n")
string(APPEND text "const std::vector<SqlFile>& migrations() {\n  static const std::vector<SqlFile> files{\n")
foreach(path ${migrations})
  get_filename_component(name ${path} NAME)
  literal(${path} body)
  string(APPEND text "      {\"${name}\", ${body}},\n")
endforeach()
string(APPEND text "  };\n  return files;\n}\n\n}  // namespace pilvo::cloud_sql\n")

file(WRITE ${OUTPUT} "${text}")
