#pragma once

#include "shell/geometry.hpp"

#include <gdk/gdk.h>

namespace pilvo::shell::gtk {

// A monitor's area in physical pixels, with its scale.
Monitor physicalMonitor(GdkMonitor* monitor);

}  // namespace pilvo::shell::gtk
