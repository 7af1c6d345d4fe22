# --- Fuzzing ----------------------------------------------------------------------
# tests/fuzz/fuzz_inputs.cpp is a libFuzzer entry point for what reads untrusted
# bytes (request paths, the version tagger, the chat, speech and transcription
# request readers, what reads the voice servers' answers, the document request
# reader and receipt rules, the image and PDF reader). Every
# build replays the seed corpus through it as an ordinary test; a clang build
# with PILVO_FUZZ=ON makes the fuzzer itself (scripts/fuzz does both steps).
if(BUILD_TESTING)
  add_executable(pilvo_fuzz_replay tests/fuzz/fuzz_inputs.cpp tests/fuzz/replay_main.cpp)
  target_link_libraries(pilvo_fuzz_replay PRIVATE pilvo_server)
  add_test(NAME fuzz_corpus_replay COMMAND pilvo_fuzz_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)
endif()

option(PILVO_FUZZ "Build the libFuzzer binary pilvo_fuzz (clang with its runtime)" OFF)
if(PILVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PILVO_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++); scripts/fuzz sets it up")
  endif()
  set(PILVO_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  # The readers are compiled into the fuzzer itself, so that all of them are
  # instrumented.
  add_executable(pilvo_fuzz
    tests/fuzz/fuzz_inputs.cpp
    src/core/digest.cpp
    src/core/document_rules.cpp
    src/core/html.cpp
    src/core/request_path.cpp
    src/core/strict_base64.cpp
    src/core/version_tag.cpp
    src/server/api_answers.cpp
    src/server/chat_prompt.cpp
    src/server/chat_request.cpp
    src/server/chat_responder.cpp
    src/server/document_recognizer.cpp
    src/server/document_request.cpp
    src/server/pcm_lines.cpp
    src/server/receipt_rules.cpp
    src/server/request_body.cpp
    src/server/speech_request.cpp
    src/server/transcription_request.cpp
    src/server/wav.cpp
  )
  target_include_directories(pilvo_fuzz PRIVATE src ${PILVO_GENERATED_DIR})
  target_compile_options(pilvo_fuzz PRIVATE ${PILVO_FUZZ_FLAGS})
  target_link_options(pilvo_fuzz PRIVATE ${PILVO_FUZZ_FLAGS})
  target_link_libraries(pilvo_fuzz PRIVATE nlohmann_json::nlohmann_json OpenSSL::Crypto PkgConfig::TESSERACT
                        PkgConfig::POPPLER)
endif()
