/*
 * Converts the desktop's description of a monitor into the JSON object pages receive. Both the
 * full rectangle and the work area are written as an extent and an origin, wrapped as physical
 * units.
 */
#include "commands/units/Monitor.h"

#include "commands/units/Units.h"

namespace kesto::commands {

Json monitor_json(desktop::MonitorInfo const& monitor)
{
    auto const size_of = [](desktop::Rect const& rect) { return PhysicalExtent::from({ rect.width(), rect.height() }).to_json(); };
    auto const position_of = [](desktop::Rect const& rect) { return PhysicalPoint::from(rect.origin()).to_json(); };
    Json object = Json::object();
    object["name"] = monitor.name.empty() ? Json(nullptr) : Json(monitor.name);
    object["size"] = size_of(monitor.rect);
    object["position"] = position_of(monitor.rect);
    object["workArea"] = Json { { "position", position_of(monitor.work_area) }, { "size", size_of(monitor.work_area) } };
    // The scale factor comes from the monitor's DPI through the desktop helper.
    object["scaleFactor"] = desktop::scale_factor_for_dpi(monitor.dpi);
    return object;
}

Json monitor_json(desktop::Desktop const& desktop, desktop::MonitorHandle monitor)
{
    auto const info = desktop.monitor_info(monitor);
    return info ? monitor_json(*info) : Json(nullptr);
}

}
