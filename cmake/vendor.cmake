# Third-party documents the interface loads only when a statement is read: the
# PDF reader with its worker, the OCR engine with its worker and WebAssembly
# cores (LSTM only; the worker picks the one its features allow), the Indonesian
# language data from Debian's tesseract-ocr-ind, gzip-compressed here because the
# engine fetches it compressed, and the licences they ship under. npm installs
# the libraries (scripts/setup); the pack step stores them as they are.
set(PILVO_NODE_MODULES ${CMAKE_SOURCE_DIR}/node_modules)
set(PILVO_VENDOR_DIR ${CMAKE_BINARY_DIR}/vendor)

find_file(PILVO_TESSDATA_IND ind.traineddata
  PATHS /usr/share/tesseract-ocr/5/tessdata /usr/share/tesseract-ocr/4.00/tessdata
  NO_DEFAULT_PATH)
if(NOT PILVO_TESSDATA_IND)
  message(FATAL_ERROR "ind.traineddata not found: install tesseract-ocr-ind (scripts/setup does)")
endif()

add_custom_command(
  OUTPUT ${PILVO_VENDOR_DIR}/ind.traineddata.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PILVO_VENDOR_DIR}
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip ${PILVO_TESSDATA_IND} ${PILVO_VENDOR_DIR}/ind.traineddata.gz
  DEPENDS ${PILVO_TESSDATA_IND}
  COMMENT "Compressing the Indonesian OCR language data"
  VERBATIM)

# Request path = file, one a line; tests/interface/assets.test.mjs reads these lines.
set(PILVO_VENDOR_DOCUMENTS
  /vendor/pdfjs/pdf.min.mjs=${PILVO_NODE_MODULES}/pdfjs-dist/build/pdf.min.mjs
  /vendor/pdfjs/pdf.worker.min.mjs=${PILVO_NODE_MODULES}/pdfjs-dist/build/pdf.worker.min.mjs
  /vendor/pdfjs/LICENSE.txt=${PILVO_NODE_MODULES}/pdfjs-dist/LICENSE
  /vendor/tesseract/tesseract.esm.min.js=${PILVO_NODE_MODULES}/tesseract.js/dist/tesseract.esm.min.js
  /vendor/tesseract/worker.min.js=${PILVO_NODE_MODULES}/tesseract.js/dist/worker.min.js
  /vendor/tesseract/LICENSE.txt=${PILVO_NODE_MODULES}/tesseract.js/LICENSE.md
  /vendor/tesseract/tesseract-core-relaxedsimd-lstm.wasm.js=${PILVO_NODE_MODULES}/tesseract.js-core/tesseract-core-relaxedsimd-lstm.wasm.js
  /vendor/tesseract/tesseract-core-simd-lstm.wasm.js=${PILVO_NODE_MODULES}/tesseract.js-core/tesseract-core-simd-lstm.wasm.js
  /vendor/tesseract/tesseract-core-lstm.wasm.js=${PILVO_NODE_MODULES}/tesseract.js-core/tesseract-core-lstm.wasm.js
  /vendor/tesseract/core-LICENSE.txt=${PILVO_NODE_MODULES}/tesseract.js-core/LICENSE
  /vendor/tesseract/lang/ind.traineddata.gz=${PILVO_VENDOR_DIR}/ind.traineddata.gz
)

set(PILVO_VENDOR_PACK_ARGUMENTS)
set(PILVO_VENDOR_FILES)
foreach(entry IN LISTS PILVO_VENDOR_DOCUMENTS)
  string(FIND "${entry}" "=" equals)
  math(EXPR after "${equals} + 1")
  string(SUBSTRING "${entry}" ${after} -1 file)
  if(NOT file STREQUAL "${PILVO_VENDOR_DIR}/ind.traineddata.gz" AND NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing: run scripts/setup (npm ci) first")
  endif()
  list(APPEND PILVO_VENDOR_PACK_ARGUMENTS --vendor ${entry})
  list(APPEND PILVO_VENDOR_FILES ${file})
endforeach()
