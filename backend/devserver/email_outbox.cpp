#include "backend/devserver/email_outbox.h"

#include <glib.h>
#include <nlohmann/json.hpp>

namespace penlore::backend {

namespace {

std::string uriEscape(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, false);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

std::string randomToken() {
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    g_snprintf(part, sizeof part, "%08x", g_random_int());
    token += part;
  }
  return token;
}

}  // namespace

std::string EmailOutbox::send(const std::string& baseUrl, const std::string& to,
                              const EmailLink& link, std::int64_t nowSeconds) {
  std::string token = randomToken();
  std::string address = baseUrl + "/auth/v1/verify?token=" + token + "&type=" + link.type;
  if (!link.redirectTo.empty()) address += "&redirect_to=" + uriEscape(link.redirectTo);
  pending_[token] = link;
  messages_.push_back({to, link.type, address, nowSeconds});
  return address;
}

std::optional<EmailLink> EmailOutbox::redeem(const std::string& token) {
  auto found = pending_.find(token);
  if (found == pending_.end()) return std::nullopt;
  EmailLink link = found->second;
  pending_.erase(found);
  return link;
}

nlohmann::json EmailOutbox::messages() const {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& m : messages_) {
    out.push_back({{"to", m.to}, {"type", m.type}, {"link", m.link}, {"sent_at", m.sentAt}});
  }
  return out;
}

}  // namespace penlore::backend
