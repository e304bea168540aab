#pragma once
// Reading the `llm-proxy` function's JSON answer ({success, content, usage} or {success: false,
// error}). The answer comes from a server outside the program: a field of the wrong type counts
// as absent.

#include <nlohmann/json_fwd.hpp>

#include "common/result.h"
#include "services/llm_proxy_client.h"

namespace penlore::services {

common::Result<ModelAnswer> readLlmProxyAnswer(const nlohmann::json& body);

}  // namespace penlore::services
