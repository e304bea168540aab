#pragma once
// The window title: "<script title> / Penlore" in the script view with an active script that has
// a title, "<page title> / Penlore" in any other view (the view's name looked up in the
// `pageTitles` messages), and "Penlore" in the script view without an active script.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace penlore::workspace {

// English page titles of the views ("trash" -> "Trash"); an unknown view shows its name.
std::string englishPageTitle(std::string_view view);

std::string windowTitle(std::string_view view, const std::optional<std::string>& activeScriptTitle,
                        const std::function<std::string(std::string_view)>& pageTitle = englishPageTitle);

}  // namespace penlore::workspace
