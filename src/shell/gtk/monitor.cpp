/*
 * Multiplies a GDK monitor's logical geometry by its integer scale to give physical pixels.
 */
#include "shell/gtk/monitor.hpp"

namespace pilvo::shell::gtk {

Monitor physicalMonitor(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // Scale 2 turns a 1920×1080 area at (100,0) into 3840×2160 at (200,0).
  return Monitor{{std::int64_t{area.x} * scale, std::int64_t{area.y} * scale},
                 {std::int64_t{area.width} * scale, std::int64_t{area.height} * scale},
                 static_cast<double>(scale)};
}

}  // namespace pilvo::shell::gtk
