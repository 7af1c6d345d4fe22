#include "desktop/desktop_options.hpp"

#include <stdexcept>
#include <string_view>

namespace pilvo {

const char* const kDesktopUsage =
    "pilvo [pilihan]   buka Pilvo sebagai program desktop\n"
    "\n"
    "  --root DIR        ambil dokumen dari folder DIR, bukan dari tabel di dalam program (pengembangan)\n"
    "  --console         tulis pesan konsol halaman ke keluaran standar (pengembangan)\n"
    "  --cloud-domain    domain layanan cloud yang boleh dihubungi halaman (juga PILVO_CLOUD_DOMAIN)\n"
    "  --web-origin      alamat web produk yang boleh dihubungi halaman (juga PILVO_WEB_ORIGIN)\n"
    "\n"
    "PILVO_GPU_COMPOSITING=1 menggambar halaman dengan GPU (bawaan: CPU, lebih hemat memori).\n";

DesktopOptions parseDesktopOptions(const std::vector<std::string>& arguments,
                                   const std::function<const char*(const char*)>& environment) {
  DesktopOptions options;
  if (const char* domain = environment("PILVO_CLOUD_DOMAIN"); domain && *domain) options.security.cloudDomain = domain;
  if (const char* origin = environment("PILVO_WEB_ORIGIN"); origin && *origin) options.security.webOrigin = origin;
  if (const char* gpu = environment("PILVO_GPU_COMPOSITING"); gpu && std::string_view(gpu) == "1") options.gpuCompositing = true;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw std::invalid_argument("Pilihan " + argument + " memerlukan nilai");
      return arguments[++i];
    };
    if (argument == "--root") {
      options.root = std::filesystem::path(value());
    } else if (argument == "--console") {
      options.console = true;
    } else if (argument == "--cloud-domain") {
      options.security.cloudDomain = value();
    } else if (argument == "--web-origin") {
      options.security.webOrigin = value();
    } else {
      throw std::invalid_argument("Pilihan tidak dikenal: " + argument);
    }
  }
  validateSecuritySettings(options.security);
  return options;
}

}  // namespace pilvo
