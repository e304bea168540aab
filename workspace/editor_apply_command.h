#pragma once
// editor.apply: applies the page's editing operations to the open editor and answers with the
// patch. For a large paste the HTML is converted into blocks on a worker thread first and the
// patch of its thousands of blocks is written on one after, so the main loop keeps its frames;
// only the paste itself runs on the loop. The request is answered once the content is pasted,
// and the operations the page queued behind it wait for that answer, in order.

#include <cstddef>

namespace penlore::workspace {

class App;
class AppInitializer;

// A request pasting this much (HTML, text) takes the road off the main loop.
inline constexpr std::size_t kOffLoopPasteBytes = 64 * 1024;

void registerEditorApplyCommand(App& app, AppInitializer& initializer);

}  // namespace penlore::workspace
