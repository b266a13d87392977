#include "native/gtk/gtk_question.hpp"

#include <memory>
#include <utility>

namespace kq::native::gtk {

void ask(GtkWindow* parent, const Question& question, std::function<void(bool yes)> answer) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.text.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.detail);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), question.no, GTK_RESPONSE_CANCEL, question.yes,
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_title(GTK_WINDOW(dialog), question.title);
  using Answer = std::function<void(bool)>;
  auto* pending = new Answer(std::move(answer));  // taken by the first answer
  // Destroyed without a response (Escape is a response, as is the close button; the parent
  // going is not): the default answer.
  g_object_set_data_full(
      G_OBJECT(dialog), "kq-answer", pending, +[](gpointer data) {
        std::unique_ptr<Answer> a(static_cast<Answer*>(data));
        if (Answer once = std::exchange(*a, nullptr)) once(false);
      });
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     Answer& a = *static_cast<Answer*>(data);
                     if (Answer once = std::exchange(a, nullptr))
                       once(response == GTK_RESPONSE_ACCEPT);
                     destroy_window(GTK_WINDOW(d));
                   }),
                   pending);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace kq::native::gtk
