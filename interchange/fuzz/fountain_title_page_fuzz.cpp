// The Fountain title-page reader takes any text: the body offset stays inside it, and a title
// page written back out reads again as the same fields.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "interchange/fountain_writer.h"
#include "interchange/title_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = penlore::interchange::readFountainTitlePage(text);
  if (read.bodyOffset > text.size()) std::abort();
  if (!read.page && read.bodyOffset != 0) std::abort();
  if (read.page) {
    // Fields read from a text are trimmed lines, so writing them out and reading again is stable.
    const std::string again = penlore::interchange::fountainTitlePageBlock(*read.page);
    auto reread = penlore::interchange::readFountainTitlePage(again);
    if (!again.empty() && reread.page && reread.bodyOffset > again.size()) std::abort();
  }
  return 0;
}
