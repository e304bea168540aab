#pragma once
// The e-mails the development backend would send: the sign-up confirmation and the password
// recovery links, kept in memory instead of being mailed. Each link is
// <base>/auth/v1/verify?token=...&type=signup|recovery&redirect_to=..., usable once; the list is
// readable at GET /mail/messages so tests and a developer can follow the links.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace penlore::backend {

struct EmailLink {
  std::string userId;
  std::string type;  // "signup" or "recovery"
  std::string redirectTo;
};

class EmailOutbox {
 public:
  // Records a message to `to` and returns its link.
  std::string send(const std::string& baseUrl, const std::string& to, const EmailLink& link,
                   std::int64_t nowSeconds);
  // The link's target, once: a second use, or an unknown token, gives nothing.
  std::optional<EmailLink> redeem(const std::string& token);
  // Every message, oldest first: [{"to", "type", "link", "sent_at"}].
  nlohmann::json messages() const;

 private:
  struct Message {
    std::string to;
    std::string type;
    std::string link;
    std::int64_t sentAt = 0;
  };
  std::vector<Message> messages_;
  std::map<std::string, EmailLink> pending_;
};

}  // namespace penlore::backend
