#pragma once

#include <memory>

#include "base/Image.h"
#include "commands/resources/HandleTable.h"

namespace kesto::commands::image {

// An image held for a page. The picture itself is shared: whoever takes it from the table
// (a menu item's icon, say) keeps it after the page closes the handle.
class ImageResource final : public resources::Resource {
public:
    explicit ImageResource(std::shared_ptr<Image const> image)
        : m_image(std::move(image))
    {
    }

    std::shared_ptr<Image const> const& image() const { return m_image; }

private:
    std::shared_ptr<Image const> m_image;
};

}
