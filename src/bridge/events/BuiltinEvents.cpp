/*
 * Turns shell happenings into the event name and JSON payload a page listener receives. Window
 * events are a variant visited case by case; a drag-and-drop case is handed to the drag overload,
 * so both entry points give the same names and payloads. Sizes and positions are copied into
 * objects with fixed keys, and events with nothing to carry get a null payload.
 */
#include "bridge/events/BuiltinEvents.h"

namespace kesto::bridge {

namespace {

Json size_json(uint32_t width, uint32_t height)
{
    Json size = Json::object();
    size["width"] = width;
    size["height"] = height;
    return size;
}

// Drop positions stay floating-point numbers on the page even when whole.
Json drag_payload(shell::DragDrop const& event, bool with_paths)
{
    Json position = Json::object();
    position["x"] = event.x;
    position["y"] = event.y;
    Json payload = Json::object();
    // Only enter and drop pass with_paths; over carries just the position object.
    if (with_paths)
        payload["paths"] = event.paths;
    payload["position"] = std::move(position);
    return payload;
}

}

PageEvent page_event(shell::DragDrop const& event)
{
    switch (event.kind) {
    case desktop::DragKind::Enter:
        return { "kesto://drag-enter", drag_payload(event, true) };
    case desktop::DragKind::Over:
        return { "kesto://drag-over", drag_payload(event, false) };
    case desktop::DragKind::Drop:
        return { "kesto://drag-drop", drag_payload(event, true) };
    case desktop::DragKind::Leave:
        return { "kesto://drag-leave", nullptr };
    }
    // Reached only when kind matches none of the cases above; such a value is reported as a leave
    // with no payload.
    return { "kesto://drag-leave", nullptr };
}

PageEvent page_event(shell::WindowEvent const& event)
{
    struct Visitor {
        PageEvent operator()(shell::Resized const& resized) const
        {
            return { "kesto://resize", size_json(resized.width, resized.height) };
        }
        PageEvent operator()(shell::Moved const& moved) const
        {
            Json position = Json::object();
            position["x"] = moved.x;
            position["y"] = moved.y;
            return { "kesto://move", std::move(position) };
        }
        PageEvent operator()(shell::CloseRequested const&) const { return { CLOSE_REQUESTED_EVENT, nullptr }; }
        PageEvent operator()(shell::Destroyed const&) const { return { "kesto://destroyed", nullptr }; }
        PageEvent operator()(shell::Focused const& focused) const
        {
            // One flag picks between two event names, both without payload.
            return { focused.focused ? "kesto://focus" : "kesto://blur", nullptr };
        }
        PageEvent operator()(shell::ScaleFactorChanged const& changed) const
        {
            Json payload = Json::object();
            payload["scaleFactor"] = changed.scale_factor;
            payload["size"] = size_json(changed.width, changed.height);
            return { "kesto://scale-change", std::move(payload) };
        }
        PageEvent operator()(shell::ThemeChanged const& changed) const
        {
            // The payload is a bare string, not an object; every theme other than Dark is reported
            // as light.
            return { "kesto://theme-changed", changed.theme == desktop::Theme::Dark ? "dark" : "light" };
        }
        // A drop inside a window event gets the same name and payload as a direct drag event.
        PageEvent operator()(shell::DragDrop const& drag) const { return page_event(drag); }
    };
    return std::visit(Visitor {}, event);
}

Json created_payload(std::string const& label)
{
    Json payload = Json::object();
    payload["label"] = label;
    return payload;
}

}
