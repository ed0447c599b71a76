/*
 * Maps the KESTO_DESKTOP value and whether a display answers to a desktop kind; an empty value
 * counts as unset.
 */
#include "DesktopChoice.h"

#include <string>

namespace kesto {

Result<DesktopChoice> choose_desktop(std::optional<std::string_view> requested, bool display_reachable)
{
    if (!requested || requested->empty())
        return display_reachable ? DesktopChoice::Presented : DesktopChoice::Virtual;
    if (*requested == "virtual")
        return DesktopChoice::Virtual;
    if (*requested == "real") {
        if (!display_reachable)
            return failure("KESTO_DESKTOP=real needs an X display, and none could be opened (is DISPLAY set?)");
        return DesktopChoice::Presented;
    }
    // The comparison is case-sensitive, so "Real" fails here, and the message quotes it.
    return failure("KESTO_DESKTOP must be `virtual` or `real`, not `" + std::string(*requested) + "`");
}

}
