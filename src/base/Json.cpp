#include "base/Json.h"

namespace kesto {

std::string to_json_text(Json const& value)
{
    // nlohmann's serializer already writes the shortest round-trip form with a ".0" for
    // whole numbers and null for NaN and infinities; replacing keeps invalid UTF-8 from
    // throwing out of an answer.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}
