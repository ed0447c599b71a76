/*
 * Copies the image's RGBA pixels into GBytes, which the pixbuf keeps referenced after the local
 * reference is dropped; each row is width × 4 bytes.
 */
#include "shell/presenter/Pixbufs.h"

namespace kesto::presenter {

GdkPixbuf* pixbuf_of(Image const& image)
{
    auto const pixels = image.rgba();
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width()), static_cast<int>(image.height()), static_cast<int>(image.width() * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

}
