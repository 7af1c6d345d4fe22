// The `document` path of the local API as `pilvo serve` carries it: receipt
// photos and PDFs drawn at test time, read by the worker (this build's
// pilvo) with Tesseract and Poppler, and the files it must refuse.
#include "api_server.hpp"
#include "core/digest.hpp"
#include "document_fixtures.hpp"
#include "fake_upstream.hpp"
#include "raw_http.hpp"
#include "server/document_model.hpp"
#include "server/document_request.hpp"
#include "server/document_worker.hpp"
#include "server/receipt_rules.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <variant>

namespace pilvo {
namespace {

using nlohmann::json;
using testing::ApiServer;
using testing::exchange;
using testing::kReceiptLines;
using testing::pageRequest;
using testing::RawResponse;

// Builds the request body the document path takes: the mime type, the file bytes in base64, and
// the summary flag, which defaults to true.
std::string documentBody(const std::string& bytes, const std::string& mime, bool summary = true) {
  return json{{"mime", mime}, {"data", base64Encode(bytes)}, {"summary", summary}}.dump();
}

// Settings that name this build's binary as the document reader.
LocalApiSettings withWorker() {
  LocalApiSettings settings;
  settings.documentReader = PILVO_BINARY;
  // A busy machine reads slowly; the limit itself is tested on its own.
  settings.documentReadingLimit = std::chrono::minutes(5);
  return settings;
}

// POSTs the JSON body to /api/document on the test server and returns the raw status, headers and
// body.
RawResponse read(const ApiServer& server, const std::string& body) {
  return exchange(server.port(), pageRequest(server.port(), "POST", "/api/document", body));
}

// Fields each reading of kReceiptLines must give: the merchant from the first line, the amount
// from the TOTAL line rather than the subtotal or the cash line, the date line in year-month-day
// form, and text that reaches the closing lines.
void expectTheReceipt(const json& result, const std::string& what) {
  EXPECT_EQ(result["documentType"], "receipt") << what;
  EXPECT_EQ(result["destination"], "expense") << what;
  EXPECT_EQ(result["merchant"], "TOKO MAKMUR JAYA") << what;
  EXPECT_EQ(result["amountIdr"], 100000) << what;
  EXPECT_EQ(result["date"], "2026-12-16") << what;
  EXPECT_NE(result["text"].get<std::string>().find("Kembali"), std::string::npos) << what;
}

// The same lines arrive as a PNG, a JPEG, a PDF with a text layer, and a PDF holding only a
// picture, and each must give the same receipt.
TEST(DocumentApi, ReadsAReceiptPhotoATextPdfAndAScan) {
  ApiServer server(withWorker());
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"PNG photo", documentBody(testing::receiptPhoto(kReceiptLines), "image/png")},
      {"JPEG photo", documentBody(testing::receiptPhoto(kReceiptLines, IFF_JFIF_JPEG), "image/jpeg")},
      {"text PDF", documentBody(testing::textPdf({kReceiptLines}), "application/pdf")},
      {"scanned PDF", documentBody(testing::scannedPdf({kReceiptLines}), "application/pdf", false)},
  };
  for (const auto& example : cases) {
    const auto response = read(server, example.body);
    ASSERT_EQ(response.status, 200) << example.name << ": " << response.body;
    // Every success is JSON and is marked no-store.
    EXPECT_NE(response.header("content-type").find("application/json"), std::string::npos);
    EXPECT_EQ(response.header("cache-control"), "no-store");
    expectTheReceipt(json::parse(response.body), example.name);
  }
}

// Two A4 pages with no total: the result is a plain document sent to a note, titled by its first
// line, with the date written on page two and text from both pages.
TEST(DocumentApi, AManyPagedPdfIsReadWholeAsADocument) {
  ApiServer server(withWorker());
  const auto pdf = testing::textPdf({{"SURAT PERJANJIAN SEWA", "Halaman satu"}, {"Halaman dua", "Bandung, 3 Mei 2026"}},
                                    testing::kA4);
  const auto response = read(server, documentBody(pdf, "application/pdf"));
  ASSERT_EQ(response.status, 200) << response.body;
  const auto result = json::parse(response.body);
  EXPECT_EQ(result["documentType"], "document");
  EXPECT_EQ(result["destination"], "note");
  EXPECT_EQ(result["title"], "SURAT PERJANJIAN SEWA");
  EXPECT_EQ(result["date"], "2026-05-03");
  EXPECT_NE(result["text"].get<std::string>().find("Halaman dua"), std::string::npos);
}

TEST(DocumentApi, RefusesWhatIsNoReadableDocument) {
  ApiServer server(withWorker());
  const auto photo = testing::receiptPhoto({"TOKO", "TOTAL 1.000"});
  // A PNG begins with an 8-byte signature and the IHDR length and type, then big-endian width at
  // bytes 16 to 19 and height at 20 to 23. Setting the top two bytes of each field to 0x00 and
  // 0x01 makes both at least 65 536, and the file ends after those 24 bytes.
  std::string hugeHeader = photo.substr(0, 24);  // PNG signature and IHDR: width, height
  hugeHeader[16] = hugeHeader[20] = 0x00;
  hugeHeader[17] = hugeHeader[21] = 0x01;  // 65 536 × 65 536 pixels
  // Broken JSON, base64 or file content gives 400; bytes that do not match the stated type, or a
  // type not taken, give 415. The body of "%PDF-" plus kMaxDocumentBytes spaces is five bytes over
  // the limit and gives 413, and a readable picture with no writing gives 422.
  const struct {
    const char* name;
    std::string body;
    int status;
  } cases[] = {
      {"no JSON", "data=abc", 400},
      {"no data", json{{"mime", "image/png"}}.dump(), 400},
      {"data that is no base64", json{{"mime", "image/png"}, {"data", "bukan base64!"}}.dump(), 400},
      {"a GIF", documentBody("GIF89a\x01\x00\x01\x00", "image/gif"), 415},
      {"a PNG sent as PDF", documentBody(photo, "application/pdf"), 415},
      {"text sent as PNG", documentBody("TOTAL 100.000", "image/png"), 415},
      {"a file over 8 MiB", documentBody("%PDF-" + std::string(kMaxDocumentBytes, ' '), "application/pdf"), 413},
      {"a truncated PNG", documentBody(photo.substr(0, photo.size() / 3), "image/png"), 400},
      {"a PNG claiming 65 536 pixels square", documentBody(hugeHeader, "image/png"), 400},
      {"a PDF of garbage", documentBody("%PDF-1.4\n" + std::string(4000, '\x9c'), "application/pdf"), 400},
      {"a picture without writing", documentBody(testing::blankPhoto(), "image/png"), 422},
  };
  for (const auto& example : cases) {
    const auto response = read(server, example.body);
    EXPECT_EQ(response.status, example.status) << example.name << ": " << response.body;
    // Parsing without exceptions turns a non-JSON error body into a failed is_object check instead
    // of a thrown error, and every refusal must carry a non-empty message.
    const auto answer = json::parse(response.body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << example.name;
    EXPECT_FALSE(answer.value("message", "").empty()) << example.name;
  }
}

TEST(DocumentApi, TheWorkerIsEndedAtItsLimitAndAMissingWorkerIsSaid) {
  const auto photo = testing::receiptPhoto(kReceiptLines);
  // A 30 ms limit ends the worker before it finishes, giving 503 with the too-long message.
  const auto slow = readInWorker(PILVO_BINARY, photo, std::chrono::milliseconds(30), nullptr);
  ASSERT_TRUE(std::holds_alternative<RelayFailure>(slow));
  EXPECT_EQ(std::get<RelayFailure>(slow).status, 503);
  EXPECT_EQ(std::get<RelayFailure>(slow).message, kReadingTooLongMessage);

  // A reader path that does not exist must give the no-reader message.
  const auto missing = readInWorker("/nonexistent/pilvo", photo, std::chrono::seconds(5), nullptr);
  ASSERT_TRUE(std::holds_alternative<RelayFailure>(missing));
  EXPECT_EQ(std::get<RelayFailure>(missing).message, kNoReaderMessage);

  // The cancellation is set before the call, so readInWorker must report kRequesterGone.
  Cancellation gone;
  gone.cancel();
  const auto abandoned = readInWorker(PILVO_BINARY, photo, std::chrono::seconds(5), &gone);
  ASSERT_TRUE(std::holds_alternative<RelayFailure>(abandoned));
  EXPECT_EQ(std::get<RelayFailure>(abandoned).status, kRequesterGone);
}

// A chat-completions server answering the reading request with what each
// path names.
class FakeDocumentModel final : public testing::FakeUpstream {
 public:
  // Each path prefix answers with one fixed chat completion, and the settings' model path picks
  // which one a server uses.
  FakeDocumentModel() {
    answer("/good", R"({"documentType":"receipt","destination":"expense","merchant":"Toko Makmur Jaya",)"
                    R"("amountIdr":100000,"date":"2026-12-16","category":"Makanan",)"
                    R"("items":[{"title":"Kopi Bubuk","amountIdr":50000,"quantity":2}]})");
    // Wrapped in a code fence and wrong in each field: an unknown type, a negative amount, an
    // impossible date, a 600-character merchant, and an item without an amount.
    answer("/wrong", "```json\n{\"documentType\":\"invoice\",\"amountIdr\":-5,\"date\":\"2026-02-30\",\"merchant\":"
                     "\"" + std::string(600, 'x') + "\",\"category\":\"Hiburan\",\"items\":[{\"title\":\"a\"}]}\n```");
    // Plain prose with no JSON at all.
    answer("/prose", "Total belanja sekitar seratus ribu rupiah.");
    start();
  }

 private:
  // Registers a POST handler under the prefix and records each request so lastBody can show what
  // was sent. The content is returned as the message of a single choice.
  void answer(const std::string& prefix, const std::string& content) {
    server_.Post(prefix + "/v1/chat/completions", [this, content](const httplib::Request& request,
                                                                    httplib::Response& response) {
      record(request);
      response.set_content(json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump(),
                           "application/json");
    });
  }
};

TEST(DocumentApi, AConnectedModelFillsInOnlyWhatHasTheResultsShape) {
  FakeDocumentModel model;
  const auto body = documentBody(testing::textPdf({kReceiptLines}), "application/pdf", false);
  // Builds a fresh server pointed at one model path and expects 200 each time, so a bad model
  // answer never fails the request itself.
  const auto readWith = [&](const std::string& path) {
    auto settings = withWorker();
    settings.model.origin = model.origin();
    settings.model.path = path + "/v1/chat/completions";
    ApiServer server(std::move(settings));
    const auto response = read(server, body);
    EXPECT_EQ(response.status, 200) << path << ": " << response.body;
    return json::parse(response.body);
  };

  const auto good = readWith("/good");
  EXPECT_EQ(good["merchant"], "Toko Makmur Jaya");
  EXPECT_EQ(good["category"], "Makanan");
  EXPECT_EQ(good["items"], json::parse(R"([{"title":"Kopi Bubuk","amountIdr":50000,"quantity":2}])"));
  const auto sent = json::parse(model.lastBody());
  const auto prompt = sent["messages"][1]["content"].get<std::string>();
  // The prompt's second message must carry the document text after a marker line, starting with
  // the receipt's first line.
  EXPECT_NE(prompt.find("<<<DOKUMEN\nTOKO MAKMUR JAYA"), std::string::npos) << "the text goes as marked data";
  EXPECT_NE(prompt.find("checkout"), std::string::npos) << "summary false asks for the lines";

  // Nothing of a wrong answer is taken: the rules' reading stands.
  for (const auto* path : {"/wrong", "/prose"}) {
    // With either bad answer the result is what the receipt rules alone give, including their
    // category and all three items.
    const auto kept = readWith(path);
    expectTheReceipt(kept, path);
    EXPECT_EQ(kept["category"], "Belanja") << path;
    EXPECT_EQ(kept["items"].size(), 3u) << path;
  }
}

}  // namespace
}  // namespace pilvo
