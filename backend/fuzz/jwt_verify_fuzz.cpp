// Bearer tokens and e-mail addresses come from any client: checking them must never crash,
// and no input may pass as a token signed with the server's secret.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backend/devserver/auth_service.h"
#include "backend/devserver/jwt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const penlore::backend::JwtSigner signer("fuzzing-secret-0123456789abcdefghijklmn");
  std::string input(reinterpret_cast<const char*>(data), size);
  if (signer.verify(input, 0).ok()) std::abort();  // nothing outside can sign
  (void)penlore::backend::base64UrlDecode(input);
  (void)penlore::backend::isValidEmail(input);
  return 0;
}
