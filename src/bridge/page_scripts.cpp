#include "bridge/page_scripts.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "base/posted_message.hpp"
#include "bridge/arguments.hpp"
#include "bridge/callback_script.hpp"
#include "bridge/invocation.hpp"
#include "bridge/page_script_sources.hpp"

namespace kq::bridge {
namespace json = boost::json;

namespace {

struct Value {
  // Not owned: the name must outlive the value, as the string literals passed here do.
  std::string_view name;  // the placeholder's name, without its prefix
  std::string text;       // what replaces it
  bool raw = false;       // script text rather than a literal
};

Value literal(std::string_view name, std::string_view value) {
  // Serializing adds the quotes and escapes, so a label such as a"b becomes "a\"b" and cannot end
  // the literal early.
  return {name, json::serialize(json::string(value)), false};
}

Value raw(std::string_view name, std::string text) {
  return {name, std::move(text), true};
}

std::string placeholder(const Value& v) {
  // The name os_name gives __TEMPLATE_os_name__ as a literal and __RAW_os_name__ as raw text.
  return std::string(v.raw ? "__RAW_" : "__TEMPLATE_") + std::string(v.name) + "__";
}

std::string_view source(std::string_view stem) {
  const std::string_view text = page_script_source(stem);
  // The lookup reports an unknown stem as empty text, so an empty script file counts as missing
  // too.
  if (text.empty()) throw std::logic_error("page script " + std::string(stem) + " is missing");
  return text;
}

// Replaces every placeholder of `values` in one pass over the script, so a value is never searched
// for placeholders itself. A value whose placeholder does not occur is a mistake in the script.
std::string render(std::string_view stem, const std::vector<Value>& values) {
  const std::string_view text = source(stem);
  std::vector<std::string> marks;
  std::vector<bool> used(values.size(), false);
  for (const Value& v : values) marks.push_back(placeholder(v));

  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // Each mark starts with two underscores, so only those positions need comparing; the text
  // between them is copied unchanged.
  for (std::size_t next; (next = text.find("__", i)) != std::string_view::npos;) {
    out.append(text, i, next - i);
    i = next;
    bool replaced = false;
    for (std::size_t k = 0; k < marks.size() && !replaced; ++k) {
      if (text.substr(i, marks[k].size()) == marks[k]) {
        out += values[k].text;
        i += marks[k].size();
        // Marks stay in the search after a match, so a placeholder that occurs several times is
        // replaced each time.
        used[k] = replaced = true;
      }
    }
    // Moves on by one underscore, not two: in "___RAW_x__" the mark begins at the second one.
    if (!replaced) out += text[i++];
  }
  out.append(text.substr(i));
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!used[k])
      throw std::logic_error("page script " + std::string(stem) + " has no " + marks[k]);
  }
  return out;
}

PageScript main_frame(std::string source) {
  return {std::move(source), true};
}

// A family script runs in a function of its own, so its declarations stay out of the page.
PageScript family_script(std::string body) {
  // The line feed keeps a line comment at the end of the script from swallowing the closing "
  // })();".
  if (!body.empty() && body.back() != '\n') body += '\n';
  return main_frame("(function () { " + body + " })();");
}

}  // namespace

std::string relay_script(std::string_view handler_name) {
  return render(
      "message_relay",
      {literal("relay_event", kRelayEventName), literal("handler_name", handler_name),
       raw("max_length", std::to_string(kMaxPayloadBytes)), literal("separator", kRelaySeparator),
       literal("refused_event", kRefusedEventName), literal("too_large", too_large_text("message")),
       literal("not_an_object", kNotAnObjectText), literal("answer_event", kAnswerEventName),
       literal("answer_function", kAnswerFunction)});
}

std::string render_ipc_script(std::string_view invoke_key, std::string_view os_name) {
  // The encoder is inserted as code. Its text is not scanned again, so a placeholder inside it
  // would stay unreplaced.
  return render("ipc", {literal("invoke_key", invoke_key), literal("os_name", os_name),
                        literal("channel_fetch_command", kChannelFetchCommand),
                        raw("payload_encoder", std::string(source("ipc_payload_encoder")))});
}

std::vector<PageScript> assemble_page_scripts(const PageScriptOptions& options,
                                              const std::string& rendered_ipc_script) {
  std::vector<PageScript> list;
  list.push_back(
      main_frame(render("message_bridge", {literal("relay_event", kRelayEventName),
                                           literal("refused_event", kRefusedEventName)})));
  list.push_back(main_frame(std::string(source("internals_bootstrap"))));
  list.push_back(main_frame(rendered_ipc_script));
  list.push_back(main_frame(render("metadata", {literal("window_label", options.window_label),
                                                literal("webview_label", options.webview_label)})));
  list.push_back(main_frame(render(
      "init",
      {raw("freeze_prototype", options.freeze_prototype ? "Object.freeze(Object.prototype)" : ""),
       literal("channel_fetch_command", kChannelFetchCommand),
       literal("answer_event", kAnswerEventName)})));

  list.push_back(family_script(std::string(source("path"))));
  list.push_back(family_script(std::string(source("event"))));
  list.push_back(family_script(render("drag_region", {literal("os_name", options.os_name)})));
  list.push_back(family_script(std::string(source("print"))));

  list.insert(list.end(), options.extra.begin(), options.extra.end());
  if (options.zoom_hotkeys)
    list.push_back(main_frame(render("zoom_hotkeys", {literal("os_name", options.os_name)})));
  return list;
}

}  // namespace kq::bridge
