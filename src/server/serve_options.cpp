/*
 * Parses the serve command's own flags (--host, --port and help) in a callback handed to
 * parseServingOptions along with the arguments and environment. The usage text is built from the
 * command's own lines followed by the shared kServingOptionsUsage.
 */
#include "server/serve_options.hpp"

#include <stdexcept>

namespace pilvo {

namespace {

int parsePort(const std::string& text) {
  // Length and digit checks come before stoi so it cannot overflow: "65536" is refused and "0" is
  // accepted.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) > 65535) {
    throw std::invalid_argument("Port tidak valid: \"" + text + "\". Gunakan angka 0 sampai 65535.");
  }
  return std::stoi(text);
}

}  // namespace

std::string serveUsage() {
  return std::string(
             "Pemakaian: pilvo serve [--host 127.0.0.1] [--port 8787] [--root FOLDER]\n"
             "                       [--cloud-domain supabase.co] [--web-origin https://pilvo.app]\n"
             "                       [--cloud-url URL --cloud-key KUNCI] [--model-url URL] [--model NAMA]\n"
             "                       [--model-timeout DETIK] [--speech-url URL] [--speech-model NAMA]\n"
             "                       [--transcribe-url URL] [--transcribe-model NAMA]\n"
             "\n"
             "  --host          alamat yang didengarkan (bawaan 127.0.0.1, hanya komputer ini)\n"
             "  --port          port HTTP (bawaan 8787; 0 memilih port yang kosong)\n") +
         kServingOptionsUsage;
}

ServeOptions parseServeOptions(const std::vector<std::string>& arguments, const Environment& environment) {
  ServeOptions options;
  parseServingOptions(arguments, environment, options, [&options](const std::string& name, const auto& value) {
    // value() is read only for --host and --port, so the help flags take no value; any other name
    // is answered with false.
    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--host") {
      options.host = value();
      // An empty host value is refused here rather than being kept as the address to bind.
      if (options.host.empty()) throw std::invalid_argument("Nilai untuk --host belum diisi.");
    } else if (name == "--port") {
      options.port = parsePort(value());
    } else {
      return false;
    }
    return true;
  });
  return options;
}

}  // namespace pilvo
