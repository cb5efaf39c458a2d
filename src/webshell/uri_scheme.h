// Custom URI schemes sit behind one small request-handler type, so nothing else in the
// program touches WebKit's scheme registration.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/glib_handle.h"

namespace kolmi::webshell {

struct SchemeResponse {
  unsigned status = 200;
  std::string content_type;
  GBytesPtr body;
};

class UriSchemeHandler {
 public:
  virtual ~UriSchemeHandler() = default;
  virtual SchemeResponse respond(std::string_view uri) const = 0;
};

// Registers the scheme on the context as secure and CORS-enabled, answered by the handler.
void register_uri_scheme(WebKitWebContext* context, const std::string& scheme,
                         std::shared_ptr<const UriSchemeHandler> handler);

// Looks an embedded file up by its absolute path ("/index.html"); the bytes outlive the handler.
using AssetLookup = std::function<std::optional<std::span<const std::uint8_t>>(std::string_view path)>;

// Serves embedded files on host "localhost" of its scheme; every other host or path is 404.
class AssetSchemeHandler final : public UriSchemeHandler {
 public:
  static constexpr std::string_view host = "localhost";
  explicit AssetSchemeHandler(AssetLookup lookup) : lookup_(std::move(lookup)) {}
  SchemeResponse respond(std::string_view uri) const override;

 private:
  AssetLookup lookup_;
};

}  // namespace kolmi::webshell
