#include "webshell/uri_scheme.h"

#include <gio/gio.h>

#include <optional>

#include "url/url.h"

namespace kolmi::webshell {
namespace {

SchemeResponse not_found() {
  static constexpr std::string_view text = "not found";
  return {404, "text/plain", GBytesPtr(g_bytes_new_static(text.data(), text.size()))};
}

struct SchemeRegistration {
  std::shared_ptr<const UriSchemeHandler> handler;
};

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<SchemeRegistration*>(data)->handler;
  SchemeResponse answer = handler.respond(webkit_uri_scheme_request_get_uri(request));
  const auto length = static_cast<gint64>(g_bytes_get_size(answer.body.get()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(answer.body.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_uri_scheme(WebKitWebContext* context, const std::string& scheme,
                         std::shared_ptr<const UriSchemeHandler> handler) {
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), answer_request, new SchemeRegistration{std::move(handler)},
      [](gpointer data) { delete static_cast<SchemeRegistration*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

SchemeResponse AssetSchemeHandler::respond(std::string_view uri) const {
  const std::optional<url::Url> parsed = url::parse(uri);
  // Host "localhost" alone: no port, no user information.
  if (!parsed || parsed->host() != host) return not_found();
  const std::string path = parsed->pathname();
  // The path is looked up exactly as requested: one the parser had to rewrite (dot segments,
  // escapes, a different spelling of scheme or host) is not the one asked for.
  const std::string requested = parsed->protocol() + "//" + parsed->host() + path;
  if (!uri.starts_with(requested)) return not_found();
  const std::string_view after = uri.substr(requested.size());
  if (!after.empty() && after[0] != '?' && after[0] != '#') return not_found();
  std::optional<std::span<const std::uint8_t>> bytes = lookup_(path);
  if (!bytes) return not_found();
  gboolean uncertain = FALSE;
  GCharPtr type(g_content_type_guess(path.c_str(), bytes->data(), bytes->size(), &uncertain));
  GCharPtr mime(g_content_type_get_mime_type(type.get()));
  return {200, mime ? mime.get() : "application/octet-stream",
          GBytesPtr(g_bytes_new_static(bytes->data(), bytes->size()))};
}

}  // namespace kolmi::webshell
