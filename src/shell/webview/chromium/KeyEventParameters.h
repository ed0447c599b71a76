#pragma once

#include "base/Json.h"
#include "shell/webview/Engine.h"

namespace kesto::webview::chromium {

// The parameters of Input.dispatchKeyEvent for a key going down or up on a US keyboard
// layout: the key's name and code, the text a plain key types, the modifier flags and
// the Windows virtual-key code. A key held with Ctrl, Alt or the Windows key types no
// text, so the page sees a shortcut (Ctrl+A selects all) rather than a character.
Json key_event_parameters(KeyEvent const&);

}
