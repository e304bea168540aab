// Model answers are outside input: any text must parse without failing, give no element with
// empty or untrimmed content, and the elements must read back the same from their own tagged
// text; the context cut of any text must stay within its limit (plus the marker line).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/log.h"
#include "common/unicode_text.h"
#include "services/assistant_context.h"
#include "services/tagged_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace penlore::services;
  static penlore::common::LogCapture quiet;
  quiet.clear();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  ParsedAnswer parsed = parseTaggedAnswer(input);
  for (const auto& element : parsed.elements) {
    if (element.content.empty() || penlore::common::trimText(element.content) != element.content) std::abort();
  }
  if (parseTaggedAnswer(elementsToTaggedText(parsed.elements)).elements != parsed.elements) std::abort();

  constexpr std::size_t kLimit = 200;
  const std::string cut = generationContext(input, kLimit);
  if (textLength(input) <= kLimit) {
    if (cut != input) std::abort();
  } else if (textLength(cut) > kLimit + textLength(kEarlierTruncated) + 1) {
    std::abort();
  }
  return 0;
}
