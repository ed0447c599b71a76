/*
 * Shows a model task dialog as a GTK message dialog and turns its content into Pango markup,
 * escaping plain text and keeping well-formed links when links are allowed. run_task_dialog builds
 * the dialog and connects link and response handlers to a Shown record on its own stack. It then
 * turns the desktop's modal loop until a response is accepted. The handlers are disconnected
 * before the dialog is destroyed, so no signal reaches the record after the function returns.
 */
#include "shell/presenter/PresentedDialog.h"

namespace kesto::presenter {

using namespace desktop;

namespace {

std::string escaped(std::string_view text)
{
    // The explicit length means the view does not need a terminating null. The newly allocated
    // result is copied and then freed.
    gchar* markup = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string result(markup);
    g_free(markup);
    return result;
}

GtkMessageType message_type(TaskDialogIcon icon)
{
    switch (icon) {
    case TaskDialogIcon::Error:
        return GTK_MESSAGE_ERROR;
    case TaskDialogIcon::Warning:
        return GTK_MESSAGE_WARNING;
    case TaskDialogIcon::Information:
        return GTK_MESSAGE_INFO;
    case TaskDialogIcon::None:
        break;
    }
    // None, or any value outside the listed cases, gives a dialog without an icon.
    return GTK_MESSAGE_OTHER;
}

// dialog refers to the caller's dialog. response stays empty until GTK reports one.
struct Shown {
    TaskDialog const& dialog;
    std::optional<int> response;
};

gboolean on_link(GtkLabel*, gchar* uri, gpointer data)
{
    // The dialog's owner decides what a link does.
    auto const& dialog = static_cast<Shown*>(data)->dialog;
    if (dialog.on_hyperlink)
        dialog.on_hyperlink(uri);
    // Returning TRUE tells GTK the link was handled, so it does not open the URI itself.
    return TRUE;
}

void on_response(GtkDialog*, int response, gpointer data)
{
    static_cast<Shown*>(data)->response = response;
}

}

std::string dialog_markup(std::string_view content, bool hyperlinks)
{
    std::string markup;
    constexpr std::string_view OPEN = "<a href=\"";
    constexpr std::string_view CLOSE = "</a>";
    while (!content.empty()) {
        // Each search runs only if the one before it succeeded, so any missing piece leaves npos
        // and the rest is escaped as plain text. For 'See <a href="x">here</a>.', start is 4,
        // href_end 14, text_start 15 and end 20. The href is "x", the link text is "here", and "."
        // is left for the next round.
        auto const start = hyperlinks ? content.find(OPEN) : std::string_view::npos;
        auto const href_end = start == std::string_view::npos ? start : content.find('"', start + OPEN.size());
        auto const text_start = href_end == std::string_view::npos ? href_end : content.find('>', href_end);
        auto const end = text_start == std::string_view::npos ? text_start : content.find(CLOSE, text_start);
        if (end == std::string_view::npos) {
            markup += escaped(content);
            break;
        }
        markup += escaped(content.substr(0, start));
        auto const href = content.substr(start + OPEN.size(), href_end - start - OPEN.size());
        auto const text = content.substr(text_start + 1, end - text_start - 1);
        // Only the href and the text survive from the original tag; anything else inside the tag
        // is dropped, and both parts are escaped.
        markup += "<a href=\"" + escaped(href) + "\">" + escaped(text) + "</a>";
        content.remove_prefix(end + CLOSE.size());
    }
    return markup;
}

DialogResult run_task_dialog(VirtualDesktop& desktop, GtkWindow* parent, TaskDialog const& dialog)
{
    Shown shown { dialog, std::nullopt };
    // No buttons and a null message are given here, so the text and the buttons are set below.
    GtkWidget* window = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), message_type(dialog.icon), GTK_BUTTONS_NONE, nullptr);
    gtk_window_set_title(GTK_WINDOW(window), dialog.window_title.c_str());
    gtk_window_set_position(GTK_WINDOW(window), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    std::string const content = dialog_markup(dialog.content, dialog.hyperlinks_enabled);
    // With a main instruction, that instruction is the primary text and the content becomes
    // secondary markup; otherwise the content is the only text.
    if (dialog.main_instruction) {
        g_object_set(window, "text", dialog.main_instruction->c_str(), nullptr);
        gtk_message_dialog_format_secondary_markup(GTK_MESSAGE_DIALOG(window), "%s", content.c_str());
    } else {
        gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(window), content.c_str());
    }
    GList* labels = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window))));
    for (GList* label = labels; label; label = label->next)
        g_signal_connect(label->data, "activate-link", G_CALLBACK(on_link), &shown);
    g_list_free(labels);
    // A task dialog always has a button; without cancellation, Escape and the close box
    // do nothing.
    gtk_dialog_add_button(GTK_DIALOG(window), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
    gtk_window_set_deletable(GTK_WINDOW(window), dialog.allow_cancellation);
    g_signal_connect(window, "response", G_CALLBACK(on_response), &shown);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));

    bool const answered = desktop.run_modal_loop([&] {
        // A non-OK response is discarded when cancellation is not allowed, so Escape or the close
        // box leaves the dialog waiting.
        if (shown.response && *shown.response != GTK_RESPONSE_OK && !dialog.allow_cancellation)
            shown.response.reset();
        return shown.response.has_value();
    });
    g_signal_handlers_disconnect_by_data(window, &shown);
    gtk_widget_destroy(window);
    // If the loop ended before an answer, the result counts as OK. Any accepted response other
    // than OK gives Cancel.
    if (!answered || *shown.response == GTK_RESPONSE_OK)
        return DialogResult::Ok;
    return DialogResult::Cancel;
}

}
