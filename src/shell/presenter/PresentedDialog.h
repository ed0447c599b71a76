#pragma once

#include <gtk/gtk.h>
#include <string>

#include "shell/desktop/VirtualDesktop.h"

namespace kesto::presenter {

// The dialog's text as GTK markup: plain text escaped, and, when the dialog allows them,
// its links (<a href="…">…</a>) kept as links.
std::string dialog_markup(std::string_view content, bool hyperlinks);

// Shows the task dialog as a real modal dialog over the parent (none: on its own) and
// waits, turning the desktop's loop, until the person closes it: OK, or Cancel for the
// close box and Escape. When the loop is told to quit first, the dialog goes and the
// answer is OK, the default button.
desktop::DialogResult run_task_dialog(desktop::VirtualDesktop& desktop, GtkWindow* parent, desktop::TaskDialog const& dialog);

}
