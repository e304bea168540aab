#pragma once
// editor.apply: applies the page's editing operations to the open editor and answers with the
// patch. Pasted HTML of a large paste is converted into blocks on a worker thread first, so the
// main loop keeps its frames; the request is answered once the converted content is pasted, and
// the operations the page queued behind it wait for that answer, in order.

#include <cstddef>

namespace penlore::workspace {

class App;
class AppInitializer;

// Pasted HTML from this size on is converted off the main loop.
inline constexpr std::size_t kOffLoopPasteBytes = 64 * 1024;

void registerEditorApplyCommand(App& app, AppInitializer& initializer);

}  // namespace penlore::workspace
