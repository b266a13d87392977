// A question of the program's own, asked in a dialog over one of its windows: the leave-page
// question and the permission questions. Only files of this folder include toolkit headers.
#pragma once

#include <functional>
#include <string>

#include "native/gtk/gtk_compat.hpp"

namespace kq::native::gtk {

struct Question {
  const char* title;   // the dialog's window title
  std::string text;    // the question, in bold
  const char* detail;  // a line below it
  const char* no;      // the default answer's button
  const char* yes;
};

// Asks `question` in a modal dialog over `parent`. `answer` runs once: with true for the `yes`
// button, with false for `no` and for a dialog closed any other way (Escape, its close button,
// `parent` going). The person's answer decides, however long they take.
void ask(GtkWindow* parent, const Question& question, std::function<void(bool yes)> answer);

}  // namespace kq::native::gtk
