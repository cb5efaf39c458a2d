#include "webshell/channel.h"

#include <jsc/jsc.h>

#include "base/refusal_text.h"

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

// What the page script posts: one text, the command as a JSON string, the web view's key, then
// the arguments; or [that text, {name: long text}] when long texts come beside the JSON.
struct PageMessage {
  GCharPtr text;
  GObjectPtr<JSCValue> long_texts;
  std::string command;
  std::string_view rest;  // the key, then the arguments
};

// Where the JSON string at the start of `text` ends, or npos.
std::size_t json_string_end(std::string_view text) {
  if (text.empty() || text[0] != '"') return std::string_view::npos;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

PageMessage read_message(JSCValue* message) {
  PageMessage read;
  if (jsc_value_is_string(message)) {
    read.text.reset(jsc_value_to_string(message));
  } else if (jsc_value_is_array(message)) {
    read.text = text_at(message, 0);
    read.long_texts = adopt(jsc_value_object_get_property_at_index(message, 1));
  }
  if (!read.text) return read;
  const std::string_view text(read.text.get());
  const std::size_t end = json_string_end(text);
  if (end == std::string_view::npos) return read;
  std::optional<nlohmann::json> command = parse_page_json(text.substr(0, end));
  if (!command || !command->is_string()) return read;
  read.command = command->get<std::string>();
  read.rest = text.substr(end);
  return read;
}

// Puts the long texts the page sent beside the JSON back into the argument object.
bool add_long_texts(nlohmann::json& arguments, JSCValue* long_texts) {
  if (!arguments.is_object() || !long_texts || !jsc_value_is_object(long_texts)) return false;
  GStrvPtr names(jsc_value_object_enumerate_properties(long_texts));
  for (gchar** name = names.get(); name && *name; ++name) {
    auto value = adopt(jsc_value_object_get_property(long_texts, *name));
    if (!value || !jsc_value_is_string(value.get())) return false;
    GCharPtr text(jsc_value_to_string(value.get()));
    arguments[*name] = std::string(text.get());
  }
  return true;
}

Arguments arguments_of(std::string_view payload, JSCValue* long_texts) {
  // Raw bytes travel as base64: script messages carry no typed arrays. The payload ends the text.
  if (payload.starts_with('~')) {
    gsize length = 0;
    GCharPtr decoded(reinterpret_cast<gchar*>(g_base64_decode(payload.data() + 1, &length)));
    const auto* begin = reinterpret_cast<const std::uint8_t*>(decoded.get());
    return {std::vector<std::uint8_t>(begin, begin + length)};
  }
  const bool long_texts_beside = payload.starts_with('+');
  if (long_texts_beside) payload.remove_prefix(1);
  std::optional<nlohmann::json> parsed = parse_page_json(payload);
  if (!parsed || (long_texts_beside && !add_long_texts(*parsed, long_texts))) return {Arguments::NotJson{}};
  return {std::move(*parsed)};
}

// Keys are compared in full whatever their content, so timing says nothing of the key.
bool same_key(std::string_view given, const std::string& key) {
  if (given.size() < key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  return difference == 0;
}

void receive(const std::shared_ptr<WindowCore>& window, const std::shared_ptr<AppCore>& app, JSCValue* message,
             WebKitScriptMessageReply* raw_reply) {
  ScriptReplyPtr reply(webkit_script_message_reply_ref(raw_reply));
  PageMessage read = read_message(message);
  const std::string& command = read.command;
  auto slot = std::make_shared<ReplySlot>(command, reply_sender(std::move(reply), retain(jsc_value_get_context(message))));

  // Without the top frame's key nothing runs, not even admission.
  if (!read.text || !window->alive || !same_key(read.rest, window->channel_key)) {
    slot->answer(kolmi::Unexpected(refusal_text(command)));
    return;
  }
  const std::string address = shown_address(window->web_view.get()).value_or("");
  if (!window->admission || !window->admission->admit(command, window->label, window->label, address)) {
    slot->answer(kolmi::Unexpected(refusal_text(command)));
    return;
  }

  Call call(command, arguments_of(read.rest.substr(window->channel_key.size()), read.long_texts.get()), window, app,
            slot);
  bool taken = false;
  if (command.starts_with("plugin:")) {
    taken = run_core_command(std::move(call), window, app);
  } else if (app->invoke_handler) {
    taken = app->invoke_handler(std::move(call));
  }
  if (!taken) slot->answer(kolmi::Unexpected(not_found_text(command)));
}

}  // namespace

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
