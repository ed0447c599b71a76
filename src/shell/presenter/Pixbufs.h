#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/Image.h"

namespace kesto::presenter {

// A new pixbuf with the image's RGBA pixels (the caller unrefs it). The image's layout
// was checked.
GdkPixbuf* pixbuf_of(Image const& image);

}
