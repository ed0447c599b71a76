#include "config/DefaultIcon.h"

#include <cstdlib>

#include "config/DefaultIconPixels.h"

namespace kesto::config {

std::optional<Image> const& default_window_icon()
{
    static std::optional<Image> const s_icon = [] {
        auto pixels = default_icon_pixels();
        auto icon = Image::create(std::vector<uint8_t>(pixels.begin(), pixels.end()), DEFAULT_ICON_WIDTH, DEFAULT_ICON_HEIGHT);
        // The block's size is fixed at compile time, so the layout always fits.
        if (!icon)
            std::abort();
        return std::optional<Image>(std::move(*icon));
    }();
    return s_icon;
}

}
