/*
 * Extracts text from a photo or PDF inside a separate worker process. runDocumentWorker caps its
 * own memory, processor time and core dumps, reads the file from standard input, checks its
 * leading bytes and calls recognizeDocument. That creates one Recognizer with a deadline and sends
 * the bytes to readImage or readPdf, which both hand pixels to the same Recognizer. Every
 * recognition checks the time left, so the deadline spans all pages together. Failures travel as
 * RecognitionError and become a one-line JSON failure name on standard output.
 */
#include "server/document_recognizer.hpp"

#include <leptonica/allheaders.h>
#include <nlohmann/json.hpp>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <sys/resource.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <memory>

namespace pilvo {

namespace {

using Clock = std::chrono::steady_clock;

// A photo larger than this is decoded no further: a receipt needs far less,
// and a small file can claim a huge picture.
constexpr long kMaxImagePixels = 40'000'000;
// Recognised at most this long on its longer side; phone photos are scaled down.
constexpr int kMaxRecognisedSide = 3200;
// Pages read from a PDF, and pages without text drawn and recognised.
constexpr int kMaxPdfPages = 10;
// Only the first four pages without a text layer are drawn; later ones add only a separator.
constexpr int kMaxDrawnPages = 4;
// Pages without a text layer are drawn at this resolution (less for huge pages).
constexpr double kDrawDpi = 200;
// Caps the drawn page's longer side at 4000 pixels; see the resolution worked out in readPdf.
constexpr double kMaxDrawnSide = 4000;
// The worker's own limits: hostile files meet them instead of the machine.
constexpr rlim_t kWorkerMemoryBytes = rlim_t{1536} * 1024 * 1024;
// At this soft processor limit the kernel sends SIGXCPU, which ends the process unless handled;
// the memory limit above is 1536 MiB of address space.
constexpr rlim_t kWorkerSeconds = 60;

// Lets unique_ptr release Leptonica images through pixDestroy, which takes the pointer's address.
struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Built once per document and reused for every page, so engine start-up is paid once and one
// deadline covers the whole file.
class Recognizer {
 public:
  // Init with a null data path uses Tesseract's default data location; a non-zero result means the
  // engine or the Indonesian data could not be loaded.
  explicit Recognizer(Clock::time_point deadline) : deadline_(deadline) {
    // Only the LSTM engine: Debian's Indonesian data is made for it.
    if (api_.Init(nullptr, "ind", tesseract::OEM_LSTM_ONLY) != 0) throw RecognitionError(RecognitionFailure::NoEngine);
    // Automatic page segmentation without orientation detection.
    api_.SetPageSegMode(tesseract::PSM_AUTO);
    // Tesseract's own notes go nowhere, as its standard error does.
    api_.SetVariable("debug_file", "/dev/null");
  }

  std::string read(Pix* pix, int dpi) {
    api_.SetImage(pix);
    return recognise(dpi);
  }

  // Raw 8-bit grey pixels, one byte each; bytesPerLine allows padding at the end of each row.
  std::string read(const unsigned char* gray, int width, int height, int bytesPerLine, int dpi) {
    api_.SetImage(gray, width, height, 1, bytesPerLine);
    return recognise(dpi);
  }

 private:
  std::string recognise(int dpi) {
    if (dpi > 0) api_.SetSourceResolution(dpi);
    // The time left is taken fresh for each page, so later pages get what earlier ones left;
    // nothing left means TimedOut before any work.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    if (left <= 0) throw RecognitionError(RecognitionFailure::TimedOut);
    tesseract::ETEXT_DESC monitor;
    // The monitor lets Tesseract stop itself at the deadline instead of running on into the
    // processor limit.
    monitor.set_deadline_msecs(static_cast<int>(left));
    // The clock decides the cause: if the deadline has passed, the result is TimedOut even when
    // recognition reported success, so text finished late is discarded; otherwise a non-zero
    // result is Unreadable.
    if (api_.Recognize(&monitor) != 0 || Clock::now() >= deadline_) {
      throw RecognitionError(Clock::now() >= deadline_ ? RecognitionFailure::TimedOut : RecognitionFailure::Unreadable);
    }
    // GetUTF8Text allocates with new[], so the array form of unique_ptr frees it; a null result
    // becomes an empty string.
    const std::unique_ptr<char[]> text(api_.GetUTF8Text());
    return text ? std::string(text.get()) : std::string();
  }

  tesseract::TessBaseAPI api_;
  Clock::time_point deadline_;
};

std::string readImage(std::string_view bytes, Recognizer& recognizer) {
  const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
  l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samples = 0, colormapped = 0;
  // The header alone gives the size, so a small file declaring 8000 × 6000 = 48 million pixels is
  // refused before any pixel is decoded.
  if (pixReadHeaderMem(data, bytes.size(), &format, &width, &height, &bitsPerSample, &samples, &colormapped) != 0 ||
      width <= 0 || height <= 0 || static_cast<long>(width) * height > kMaxImagePixels) {
    throw RecognitionError(RecognitionFailure::Unreadable);
  }
  PixPtr pix(pixReadMem(data, bytes.size()));
  if (!pix) throw RecognitionError(RecognitionFailure::Unreadable);
  const int longer = std::max(pixGetWidth(pix.get()), pixGetHeight(pix.get()));
  // Example: a 4000 × 3000 photo gets factor 0.8 and is recognised at 3200 × 2400; both axes share
  // the factor, so the proportions are kept.
  if (longer > kMaxRecognisedSide) {
    const auto factor = static_cast<l_float32>(kMaxRecognisedSide) / static_cast<l_float32>(longer);
    PixPtr scaled(pixScale(pix.get(), factor, factor));
    if (!scaled) throw RecognitionError(RecognitionFailure::Unreadable);
    pix = std::move(scaled);
  }
  // Photos carry no trustworthy resolution; Tesseract estimates it.
  return recognizer.read(pix.get(), 0);
}

// Discards poppler's diagnostic messages.
void silencePoppler(const std::string&, void*) {}

std::string readPdf(std::string_view bytes, Recognizer& recognizer) {
  poppler::set_debug_error_function(silencePoppler, nullptr);
  const std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  // A password-locked document is refused like a corrupt one.
  if (!document || document->is_locked()) throw RecognitionError(RecognitionFailure::Unreadable);
  // Pages past kMaxPdfPages are ignored.
  const int pages = std::min(document->pages(), kMaxPdfPages);
  if (pages <= 0) throw RecognitionError(RecognitionFailure::Unreadable);
  std::string text;
  int drawn = 0;
  for (int index = 0; index < pages; ++index) {
    const std::unique_ptr<poppler::page> page(document->create_page(index));
    // A page poppler cannot create is skipped without adding a separator.
    if (!page) continue;
    // The physical layout keeps a line's name and amount on one line.
    const auto layer = page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
    std::string pageText(layer.begin(), layer.end());
    // A page counts as textless when its layer holds only whitespace or nothing at all.
    if (std::all_of(pageText.begin(), pageText.end(), [](unsigned char c) { return std::isspace(c); }) &&
        drawn < kMaxDrawnPages) {
      // Counted before the size check, so a page with no area still uses up one of the
      // kMaxDrawnPages draws.
      ++drawn;
      const auto box = page->page_rect();
      const double longer = std::max(box.width(), box.height());
      if (longer <= 0) continue;
      // Points are 1/72 inch, so the longer side in pixels is dpi × longer / 72. An A4 page (842
      // points tall) would allow 4000 × 72 / 842 ≈ 342 dpi, so 200 is used; a 2000-point page gets
      // 144 dpi, exactly 4000 pixels.
      const double dpi = std::min(kDrawDpi, kMaxDrawnSide * 72.0 / longer);
      poppler::page_renderer renderer;
      // Gray8 gives one byte per pixel, which the raw-pixel read overload expects.
      renderer.set_image_format(poppler::image::format_gray8);
      renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
      renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
      const auto image = renderer.render_page(page.get(), dpi, dpi);
      if (!image.is_valid()) continue;
      // The rounded drawing resolution is passed on, so Tesseract knows the true scale of the
      // rendered text.
      pageText = recognizer.read(reinterpret_cast<const unsigned char*>(image.const_data()), image.width(),
                                 image.height(), image.bytes_per_row(), static_cast<int>(std::lround(dpi)));
    }
    // Pages are joined by a blank line.
    if (!text.empty()) text += "\n\n";
    text += pageText;
  }
  return text;
}

// Unreadable and any value outside the enumeration fall through to the shared "unreadable".
const char* failureName(RecognitionFailure failure) {
  switch (failure) {
    case RecognitionFailure::NoEngine:
      return "no-engine";
    case RecognitionFailure::TimedOut:
      return "timeout";
    case RecognitionFailure::Unreadable:
      break;
  }
  return "unreadable";
}

// RLIMIT_AS bounds the whole address space, so an oversized allocation fails inside the process
// instead of exhausting the machine; a zero core size keeps a crash from writing the document's
// memory to disk.
void limitSelf(rlim_t memoryBytes, rlim_t seconds) {
  const rlimit memory{memoryBytes, memoryBytes};
  const rlimit cpu{seconds, seconds};
  setrlimit(RLIMIT_AS, &memory);
  setrlimit(RLIMIT_CPU, &cpu);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
}

}  // namespace

std::string recognizeDocument(std::string_view bytes, DocumentKind kind, std::chrono::milliseconds budget) {
  // Turns off Leptonica's messages before any image is decoded.
  setMsgSeverity(L_SEVERITY_NONE);
  Recognizer recognizer(Clock::now() + budget);
  return kind == DocumentKind::Pdf ? readPdf(bytes, recognizer) : readImage(bytes, recognizer);
}

int runDocumentWorker(std::chrono::milliseconds budget) {
  limitSelf(kWorkerMemoryBytes, kWorkerSeconds);
  std::string bytes;
  char buffer[65536];
  // read fails on a last chunk shorter than the buffer, so gcount is checked to keep that tail;
  // reading stops once the total passes kMaxDocumentBytes.
  while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
    if (bytes.size() > kMaxDocumentBytes) break;
  }
  nlohmann::json answer;
  DocumentKind kind;
  // A file over the limit or with unrecognised leading bytes is reported as unreadable without
  // starting the engine.
  if (bytes.size() > kMaxDocumentBytes || !sniffDocumentKind(bytes, kind)) {
    answer = {{"failure", failureName(RecognitionFailure::Unreadable)}};
  } else {
    try {
      answer = {{"text", recognizeDocument(bytes, kind, budget)}};
    } catch (const RecognitionError& error) {
      answer = {{"failure", failureName(error.failure())}};
    } catch (const std::bad_alloc&) {
      answer = {{"failure", failureName(RecognitionFailure::Unreadable)}};
    }
  }
  // The replace handler turns invalid UTF-8 from a text layer or from recognition into U+FFFD, so
  // the dump itself does not throw.
  std::cout << answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  // Exit status 1 when standard output could not be written.
  return std::cout.good() ? 0 : 1;
}

}  // namespace pilvo
