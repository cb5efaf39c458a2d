#include "webshell/channel.h"

#include <jsc/jsc.h>

#include "webshell/admission.h"
#include "webshell/app_core.h"
#include "webshell/call.h"
#include "webshell/core_commands.h"
#include "webshell/json_text.h"
#include "webshell/main_thread.h"
#include "webshell/page_api.h"
#include "webshell/shown_page.h"

namespace kolmi::webshell {
namespace {

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref>;

// Answers on the main thread whichever thread the answer comes from.
UniqueFunction<void(Reply)> reply_sender(ScriptReplyPtr script_reply, GObjectPtr<JSCContext> script_context) {
  return [reply = MainThreadOwned(std::move(script_reply)),
          context = MainThreadOwned(std::move(script_context))](Reply answer) mutable {
    auto deliver = [reply = std::move(reply), context = std::move(context), answer = std::move(answer)]() mutable {
      if (answer) {
        const std::string text = answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        auto value = adopt(jsc_value_new_string(context.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply.get(), value.get());
      } else {
        webkit_script_message_reply_return_error_message(reply.get(), answer.error().c_str());
      }
    };
    if (is_main_thread()) return deliver();
    post_to_main(std::move(deliver));
  };
}

// The string item's UTF-8 text; null when the item is missing or not a string.
GCharPtr text_at(JSCValue* message, guint index) {
  auto item = adopt(jsc_value_object_get_property_at_index(message, index));
  if (!item || !jsc_value_is_string(item.get())) return GCharPtr();
  return GCharPtr(jsc_value_to_string(item.get()));
}

std::optional<std::string> string_at(JSCValue* message, guint index) {
  GCharPtr text = text_at(message, index);
  if (!text) return std::nullopt;
  return std::string(text.get());
}

// Puts the long texts the page sent beside the JSON back into the argument object.
bool add_long_texts(nlohmann::json& arguments, JSCValue* message) {
  auto long_texts = adopt(jsc_value_object_get_property_at_index(message, 3));
  if (!arguments.is_object() || !long_texts || !jsc_value_is_object(long_texts.get())) return false;
  GStrvPtr names(jsc_value_object_enumerate_properties(long_texts.get()));
  for (gchar** name = names.get(); name && *name; ++name) {
    auto value = adopt(jsc_value_object_get_property(long_texts.get(), *name));
    if (!value || !jsc_value_is_string(value.get())) return false;
    GCharPtr text(jsc_value_to_string(value.get()));
    arguments[*name] = std::string(text.get());
  }
  return true;
}

Arguments arguments_of(JSCValue* message) {
  if (GCharPtr text = text_at(message, 2)) {
    // A JSON text never starts with "+": the page marks one whose long texts come beside it.
    const bool long_texts_beside = text.get()[0] == '+';
    std::optional<nlohmann::json> parsed = parse_page_json(text.get() + (long_texts_beside ? 1 : 0));
    if (!parsed || (long_texts_beside && !add_long_texts(*parsed, message))) return {Arguments::NotJson{}};
    return {std::move(*parsed)};
  }
  // Raw bytes travel as base64: WebKit hands typed arrays over as plain objects.
  if (GCharPtr encoded = text_at(message, 3)) {
    gsize length = 0;
    GCharPtr decoded(reinterpret_cast<gchar*>(g_base64_decode(encoded.get(), &length)));
    const auto* begin = reinterpret_cast<const std::uint8_t*>(decoded.get());
    return {std::vector<std::uint8_t>(begin, begin + length)};
  }
  return {Arguments::NotJson{}};
}

// Keys are compared in full whatever their content, so timing says nothing of the key.
bool same_key(const std::optional<std::string>& given, const std::string& key) {
  if (!given || given->size() != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>((*given)[i] ^ key[i]);
  return difference == 0;
}

void receive(const std::shared_ptr<WindowCore>& window, const std::shared_ptr<AppCore>& app, JSCValue* message,
             WebKitScriptMessageReply* raw_reply) {
  ScriptReplyPtr reply(webkit_script_message_reply_ref(raw_reply));
  const bool well_formed = jsc_value_is_array(message);
  const std::string command = well_formed ? string_at(message, 1).value_or("") : "";
  auto slot = std::make_shared<ReplySlot>(command, reply_sender(std::move(reply), retain(jsc_value_get_context(message))));

  // Without the top frame's key nothing runs, not even admission.
  if (!well_formed || !window->alive || !same_key(string_at(message, 0), window->channel_key)) {
    slot->answer(kolmi::Unexpected(refusal_text(command)));
    return;
  }
  const std::string address = shown_address(window->web_view.get()).value_or("");
  if (!window->admission || !window->admission->admit(command, window->label, window->label, address)) {
    slot->answer(kolmi::Unexpected(refusal_text(command)));
    return;
  }

  Call call(command, arguments_of(message), window, app, slot);
  bool taken = false;
  if (command.starts_with("plugin:")) {
    taken = run_core_command(std::move(call), window, app);
  } else if (app->invoke_handler) {
    taken = app->invoke_handler(std::move(call));
  }
  if (!taken) slot->answer(kolmi::Unexpected(not_found_text(command)));
}

}  // namespace

std::string refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

void open_channel(const std::shared_ptr<WindowCore>& window, const std::shared_ptr<AppCore>& app) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window->web_view.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel_handler_name, nullptr);
  std::weak_ptr<WindowCore> weak_window = window;
  std::weak_ptr<AppCore> weak_app = app;
  const std::string signal = std::string("script-message-with-reply-received::") + channel_handler_name;
  window->connections.push_back(
      connect_signal<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*)>(
          content, signal.c_str(),
          [weak_window, weak_app](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply) {
            auto w = weak_window.lock();
            auto a = weak_app.lock();
            if (!w || !a) {
              webkit_script_message_reply_return_error_message(reply, refusal_text("").c_str());
              return TRUE;
            }
            receive(w, a, message, reply);
            return TRUE;
          }));
}

}  // namespace kolmi::webshell
