#pragma once
// What a page needs to draw the open script before its code has talked to the core: the first
// screen of blocks around the caret, the selection, the editor's vocabulary and the UI store's
// values. The hosts write it into the workspace page they serve, so the script's text is on
// screen with the page's first code; the editor then loads the whole document over the bridge
// and takes over.
//
//   {"scriptId":"script-...","version":N,"first":I,"blockCount":M,
//    "blocks":[{"key":K,"block":{...}}...],"selection":{...},
//    "definitions":{...editor.definitions...},"UIStore":{...}}
//
// Empty when no script's document is loaded (the page then waits for the editor as before).

#include <cstddef>
#include <string>

namespace penlore::workspace {

class AppInitializer;

// How many blocks the first screen holds: more than the tallest window shows.
inline constexpr std::size_t kFirstScreenBlocks = 80;

std::string firstScreenJson(AppInitializer& initializer, std::size_t blocks = kFirstScreenBlocks);

// The same, ready to stand in a page: a data block no script runs (type application/json) with
// every "<" written as an escape, so no text of the script can close it.
std::string firstScreenElement(AppInitializer& initializer);

}  // namespace penlore::workspace
