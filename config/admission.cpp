/*
 * Decides whether a page may call a command and, if so, returns pointers to the grants that admit
 * it. The admit_page_command overloads differ in how they obtain the calling page: already parsed,
 * parsed for this call, or kept in a PageAddress between calls. Each passes a callable to the
 * admit template, which looks up the command, asks for the page, applies denials and then collects
 * grants. The pointers lead into the ResolvedPermissions table, so it must outlive them and stay
 * unchanged while they are in use.
 */
#include "config/admission.h"

#include <algorithm>
#include <utility>

namespace kolmi::config {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// Two addresses without a host count as having the same one.
bool same_host(const url::Url& a, const url::Url& b) { return a.host_record() == b.host_record(); }

// A page whose address is known for this one call only.
class OneCallPage {
 public:
  explicit OneCallPage(const url::Url& url) : url_(url) {}
  const url::Url& url() const { return url_; }
  bool matches(const std::shared_ptr<const url::Pattern>& pattern) const {
    return pattern->test(url_);
  }

 private:
  // Only a reference, so the address must outlive this object.
  const url::Url& url_;
};

template <class Page>
bool context_matches(const ExecutionContext& context, bool page_is_local, Page& page) {
  // A remote grant never applies to a local page, even if its pattern would match the address. A
  // grant without a remote part applies to local pages only.
  if (const auto* remote = context.remote()) return !page_is_local && page.matches(remote->pattern);
  return page_is_local;
}

// An empty list matches no label, so a grant with neither window nor webview patterns admits
// nobody.
bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [label](const auto& p) { return p.matches(label); });
}

bool labels_match(const ResolvedCommand& grant, std::string_view window_label,
                  std::string_view webview_label) {
  return any_matches(grant.webview_patterns, webview_label) ||
         any_matches(grant.window_patterns, window_label);
}

// `page_of_call` gives the calling page (with `url()` and `matches(pattern)`), or null when
// its address does not parse. It is called only once the command is known, so that unknown
// names cost no address parse.
template <class PageOfCall>
std::optional<AdmittingGrants> admit(const ResolvedPermissions& table, const LocalPages& local,
                                     std::string_view command, std::string_view window_label,
                                     std::string_view webview_label, PageOfCall&& page_of_call) {
  const bool needs_grant = command.starts_with(plugin_prefix) || table.own_commands_need_grant;
  const auto allowed = table.allowed_commands.find(command);
  // An own command without an entry goes on when own commands need no grant; it can still be
  // admitted below for a local page.
  if (allowed == table.allowed_commands.end() && needs_grant) return std::nullopt;

  // An address that does not parse is neither local nor matched by a remote pattern.
  auto* page = page_of_call();
  if (!page) return std::nullopt;
  const bool page_is_local = is_local_page(local, page->url());
  // Denials come first and win over any grant. Labels are not looked at here, so a denial whose
  // context fits refuses the command in every window.
  if (auto denied = table.denied_commands.find(command); denied != table.denied_commands.end()) {
    for (const auto& grant : denied->second) {
      if (context_matches(grant.context, page_is_local, *page)) return std::nullopt;
    }
  }

  AdmittingGrants admitting;
  if (allowed != table.allowed_commands.end()) {
    for (const auto& grant : allowed->second) {
      // Labels first: they are cheaper to test than an address pattern.
      if (labels_match(grant, window_label, webview_label) &&
          context_matches(grant.context, page_is_local, *page)) {
        // Reserved at the first match, so a refused call allocates nothing for this list. The
        // number of grants is the upper bound.
        if (admitting.empty()) admitting.reserve(allowed->second.size());
        admitting.push_back(&grant);
      }
    }
  }
  // An empty list and no value mean different things. An own command that needs no grant, called
  // from a local page whose label matches nothing, is admitted with an empty list; the same call
  // from a remote page gets no value and is refused.
  if (!admitting.empty() || (!needs_grant && page_is_local)) return admitting;
  return std::nullopt;
}

}  // namespace

Expected<LocalPages, std::string> LocalPages::embedded(std::string_view asset_address,
                                                       std::vector<std::string> served_schemes) {
  auto parsed = url::parse(asset_address);
  if (!parsed) {
    return Unexpected("embedded-asset address \"" + std::string{asset_address} +
                      "\" does not parse");
  }
  return LocalPages{*parsed, *parsed, std::move(served_schemes)};
}

bool is_local_page(const LocalPages& local, const url::Url& page) {
  const auto& scheme = page.scheme();
  if (scheme == local.asset_address.scheme() && same_host(page, local.asset_address)) return true;
  const auto& frontend = local.frontend_address;
  if (scheme == frontend.scheme() && same_host(page, frontend) &&
      page.port_number() == frontend.port_number()) {
    return true;
  }
  return std::ranges::find(local.served_schemes, scheme) != local.served_schemes.end();
}

std::optional<AdmittingGrants> admit_page_command(const ResolvedPermissions& table,
                                                  const LocalPages& local, std::string_view command,
                                                  std::string_view window_label,
                                                  std::string_view webview_label,
                                                  const url::Url& page) {
  OneCallPage calling{page};
  return admit(table, local, command, window_label, webview_label, [&] { return &calling; });
}

std::optional<AdmittingGrants> admit_page_command(const ResolvedPermissions& table,
                                                  const LocalPages& local, std::string_view command,
                                                  std::string_view window_label,
                                                  std::string_view webview_label,
                                                  std::string_view page_address) {
  // Both live outside the lambda because admit uses the returned pointer after the lambda has
  // ended, and calling refers to the address held in parsed.
  std::optional<url::Url> parsed;
  std::optional<OneCallPage> calling;
  return admit(table, local, command, window_label, webview_label, [&]() -> OneCallPage* {
    parsed = url::parse(page_address);
    if (!parsed) return nullptr;
    return &calling.emplace(*parsed);
  });
}

std::optional<AdmittingGrants> admit_page_command(const ResolvedPermissions& table,
                                                  const LocalPages& local, std::string_view command,
                                                  std::string_view window_label,
                                                  std::string_view webview_label,
                                                  std::string_view page_address,
                                                  PageAddress& kept) {
  // The call may change kept, so calls that run at the same time must not share one.
  return admit(table, local, command, window_label, webview_label,
               [&] { return kept.update(page_address) ? &kept : nullptr; });
}

bool PageAddress::update(std::string_view address) {
  // known_ tells a fresh object from one that was given an empty address. A failed parse is
  // remembered too, so repeating a bad address costs one comparison.
  if (!known_ || address != text_) {
    text_ = address;
    parsed_ = url::parse(address);
    // Verdicts hold for one address only. Kept after a navigation, they would let the new page use
    // grants that matched the old one.
    verdicts_.clear();
    known_ = true;
  }
  return parsed_.has_value();
}

// Call only after update has returned true, since the parsed address is used unchecked. admit
// keeps to this by stopping at a null page.
bool PageAddress::matches(const std::shared_ptr<const url::Pattern>& pattern) {
  for (const auto& [known, verdict] : verdicts_) {
    // Patterns are compared by pointer, not content, so two equal patterns in separate objects are
    // each tested once per address.
    if (known == pattern) return verdict;
  }
  const bool verdict = pattern->test(*parsed_);
  verdicts_.emplace_back(pattern, verdict);
  return verdict;
}

// The catalogue is resolved before it is moved into the result. If the shell's capability does not
// resolve, the caller gets the error text and no authority.
Expected<PermissionAuthority, std::string> build_permission_authority(LocalPages local_pages) {
  auto catalogue = build_permission_catalogue();
  auto resolved = resolve_capability(catalogue, shell_capability());
  if (!resolved) return Unexpected(std::move(resolved).error());
  return PermissionAuthority{std::move(catalogue), std::move(*resolved), std::move(local_pages)};
}

}  // namespace kolmi::config
