/*
 * Builds the `image` command set, whose handlers create images in the calling web view's handle
 * table and answer with their pixels or size. new_image checks its arguments, stores the image and
 * answers with its handle; rgba and size share image_of_call to look that handle up. from_bytes
 * and from_path always answer with a failure that names the missing PNG or ICO decoding.
 * byte_array_json writes pixel bytes as JSON text directly, so large answers skip building a Json
 * array.
 */
#include "commands/image/ImageCommands.h"

#include <array>

#include "bridge/Arguments.h"
#include "commands/image/ImageArgument.h"
#include "commands/image/ImageResource.h"
#include "commands/resources/ResourceTables.h"

namespace kesto::commands::image {

namespace {

constexpr char const* NO_DECODER_FOR_BYTES = "images can be made from encoded bytes only when PNG or ICO decoding is built in, and this build has neither";
constexpr char const* NO_DECODER_FOR_PATH = "images can be read from files only when PNG or ICO decoding is built in, and this build has neither";
// The calling web view went away while its call was on the way.

using bridge::Answer;
using bridge::Arguments;
using bridge::Invocation;

// The image under the call's `rid` in the calling web view's table.
Result<std::shared_ptr<Image const>> image_of_call(CommandContext& context, Invocation const& invocation)
{
    // A missing web view table is answered as an invalid handle rather than WEBVIEW_GONE, so the
    // page sees the same error as for an unknown rid.
    Arguments const args(invocation.command, invocation.body);
    auto rid = args.required<resources::Rid>("rid");
    if (!rid)
        return std::unexpected(rid.error());
    auto table = context.resources.webview(invocation.webview_label);
    if (!table)
        return failure(resources::invalid_rid_message(*rid));
    auto image = table->get<ImageResource>(*rid);
    if (!image)
        return std::unexpected(image.error());
    return (*image)->image();
}

void new_image(CommandContext& context, Invocation invocation)
{
    // Arguments are checked in the order rgba, width, height, and only the first failure is
    // answered.
    Arguments const args(invocation.command, invocation.body);
    auto rgba = args.required<ByteArray>("rgba");
    if (!rgba)
        return invocation.respond(Answer::failure(rgba.error().message));
    auto width = args.required<uint32_t>("width");
    if (!width)
        return invocation.respond(Answer::failure(width.error().message));
    auto height = args.required<uint32_t>("height");
    if (!height)
        return invocation.respond(Answer::failure(height.error().message));
    auto table = context.resources.webview(invocation.webview_label);
    if (!table)
        return invocation.respond(Answer::failure(resources::WEBVIEW_GONE));
    // Stored as given: whatever turns the image into an icon checks its layout.
    auto image = std::make_shared<Image const>(Image::unchecked(std::move(rgba->bytes), *width, *height));
    // The new handle is answered as JSON; later rgba and size calls from the same web view pass it
    // back as `rid`.
    resources::Rid const rid = table->add(std::make_shared<ImageResource>(std::move(image)));
    invocation.respond(Answer::json(rid));
}

void image_rgba(CommandContext& context, Invocation invocation)
{
    auto image = image_of_call(context, invocation);
    if (!image)
        return invocation.respond(Answer::failure(image.error().message));
    // json_text sends the prebuilt array text as is, avoiding a Json value with one element per
    // byte.
    invocation.respond(Answer::json_text(byte_array_json((*image)->rgba())));
}

void image_size(CommandContext& context, Invocation invocation)
{
    auto image = image_of_call(context, invocation);
    if (!image)
        return invocation.respond(Answer::failure(image.error().message));
    invocation.respond(Answer::json(Json { { "width", (*image)->width() }, { "height", (*image)->height() } }));
}

}

std::string byte_array_json(std::span<uint8_t const> bytes)
{
    // Large images are answered often enough that building a JSON array of a million
    // values first would dominate the call.
    static constexpr auto s_digits = [] {
        // Each entry holds up to three digit characters, with the digit count in slot 3: 7 is
        // {'7',_,_,1}, 42 is {'4','2',_,2} and 255 is {'2','5','5',3}.
        std::array<std::array<char, 4>, 256> digits {};
        for (int value = 0; value < 256; ++value) {
            auto& text = digits[value];
            int length = 0;
            if (value >= 100)
                text[length++] = static_cast<char>('0' + value / 100);
            if (value >= 10)
                text[length++] = static_cast<char>('0' + value / 10 % 10);
            text[length++] = static_cast<char>('0' + value % 10);
            text[3] = static_cast<char>(length);
        }
        return digits;
    }();
    std::string text;
    // Each byte takes at most three digits and a comma, plus the two brackets, so one reservation
    // covers the whole text: three bytes need at most 14 characters, and "[0,128,255]" uses 11.
    text.reserve(2 + bytes.size() * 4);
    text.push_back('[');
    for (size_t index = 0; index < bytes.size(); ++index) {
        if (index != 0)
            text.push_back(',');
        auto const& digits = s_digits[bytes[index]];
        text.append(digits.data(), static_cast<size_t>(digits[3]));
    }
    text.push_back(']');
    return text;
}

bridge::CommandSet make_command_set(CommandContext& context)
{
    // Each handler captures the context by reference, so the context must outlive the returned
    // set.
    bridge::CommandSet set("image");
    set.add("new", [&context](Invocation invocation) { new_image(context, std::move(invocation)); });
    // Refused before any argument is read: there is nothing to read them for.
    set.add("from_bytes", [](Invocation invocation) { invocation.respond(Answer::failure(NO_DECODER_FOR_BYTES)); });
    set.add("from_path", [](Invocation invocation) { invocation.respond(Answer::failure(NO_DECODER_FOR_PATH)); });
    set.add("rgba", [&context](Invocation invocation) { image_rgba(context, std::move(invocation)); });
    set.add("size", [&context](Invocation invocation) { image_size(context, std::move(invocation)); });
    return set;
}

}
