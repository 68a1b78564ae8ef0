/*
 * Builds the dialog and sees to it that its callback runs once. Two signal handlers share a
 * heap-allocated Question: "response" turns the button into a choice and destroys the dialog;
 * "destroy", which follows in every case, frees the Question and answers Deny if nothing was
 * answered before.
 */
#include "shell/webkitgtk/permission_dialog.hpp"

#include <memory>
#include <string>

namespace sorvik::shell::gtk {
namespace {

// GTK's predefined responses are negative, so a positive number cannot clash with them.
constexpr int kOpenInBrowserResponse = 1;

struct Question {
    std::function<void(PermissionChoice)> answered;

    // The callback is emptied before it is called, so a second answer finds nothing to run. After
    // "Allow", destroying the dialog calls answer(Deny), which then does nothing.
    void answer(PermissionChoice choice) {
        if (auto once = std::exchange(answered, nullptr)) once(choice);
    }
};

}  // namespace

void ask_learner(GtkWindow* parent, const PermissionPrompt& prompt,
                 std::function<void(PermissionChoice)> answered) {
    // The text is an argument of "%s", so a percent sign in it is shown and not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", prompt.question.c_str());
    if (!prompt.browser_note.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 prompt.browser_note.c_str());
    if (prompt.offers_browser)
        gtk_dialog_add_button(GTK_DIALOG(dialog),
                              std::string(PermissionPrompt::kOpenInBrowser).c_str(),
                              kOpenInBrowserResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(PermissionPrompt::kDeny).c_str(),
                          GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(PermissionPrompt::kAllow).c_str(),
                          GTK_RESPONSE_ACCEPT);
    // Enter must not grant anything the learner has not read.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);

    auto* question = new Question{std::move(answered)};
    g_signal_connect(
        dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
            auto* question = static_cast<Question*>(data);
            // Whatever is neither of the two named responses becomes Deny, including the one GTK
            // sends for Escape or the close button.
            question->answer(response == GTK_RESPONSE_ACCEPT      ? PermissionChoice::Allow
                             : response == kOpenInBrowserResponse ? PermissionChoice::OpenInBrowser
                                                                  : PermissionChoice::Deny);
            // Runs the "destroy" handler below, which deletes the Question: it must not be used
            // after this line.
            gtk_widget_destroy(GTK_WIDGET(dialog));
        }),
        question);
    // Gone without an answer (its window closed first): a refusal.
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         std::unique_ptr<Question> question(static_cast<Question*>(data));
                         question->answer(PermissionChoice::Deny);
                     }),
                     question);
    gtk_widget_show(dialog);
}

}  // namespace sorvik::shell::gtk
