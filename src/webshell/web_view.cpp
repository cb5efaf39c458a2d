#include "webshell/web_view.h"

#include <memory>

namespace kolmi::webshell {
namespace {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

}  // namespace

GObjectPtr<WebKitWebView> create_web_view(WebKitWebContext* context, const std::vector<std::string>& top_frame_scripts) {
  auto content = adopt(webkit_user_content_manager_new());
  for (const std::string& source : top_frame_scripts) {
    UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
  }
  gpointer view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(), nullptr);
  return GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
}

GObjectPtr<WebKitWebContext> create_web_context(const std::string& identifier) {
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  auto data = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.get(), "base-cache-directory",
                                                    cache_dir.get(), nullptr));
  GCharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                               cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return adopt(webkit_web_context_new_with_website_data_manager(data.get()));
}

}  // namespace kolmi::webshell
