#pragma once

#include <filesystem>

#include "base/Json.h"
#include "base/Result.h"

namespace kesto::webview::chromium {

// The profile preferences the program owns: features that would take the person to a
// browser (incognito windows) or reach out to the network on their own (password manager,
// translation, spell-check dictionaries and service, safe browsing, search suggestions,
// image descriptions, error-page suggestions, casting). Preference paths are dotted.
Json const& owned_profile_preferences();

// Writes the owned preferences into the profile's preference file before the browser
// starts, keeping everything else the browser has written there. A file that is not a
// JSON object is set aside as "Preferences.bad", as the browser itself would, and a new
// one holds the owned preferences.
Result<void> write_profile_preferences(std::filesystem::path const& user_data_folder);

}
