#pragma once

#include "base/Json.h"
#include "shell/desktop/Desktop.h"

namespace kesto::commands {

// The monitor object: {"name", "size", "position", "workArea": {"position", "size"},
// "scaleFactor"}, in physical pixels of the desktop. A monitor without a device name
// has a null name.
Json monitor_json(desktop::MonitorInfo const& monitor);

// The monitor object of a handle, or null when the system describes no such monitor.
Json monitor_json(desktop::Desktop const& desktop, desktop::MonitorHandle monitor);

}
