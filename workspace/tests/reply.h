#pragma once
// A command's answer as the front end reads it: a reply the handler wrote as JSON text travels
// as it is, so it is parsed here.

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace penlore::workspace::testing {

inline common::Result<nlohmann::json> asReceived(common::Result<nlohmann::json> reply) {
  if (reply.ok() && reply.value().is_binary()) {
    const auto& text = reply.value().get_binary();
    return nlohmann::json::parse(text.begin(), text.end());
  }
  return reply;
}

}  // namespace penlore::workspace::testing
