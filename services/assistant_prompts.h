#pragma once
// The messages the writing assistant sends to the model: the one system message (the tagged
// output format and the language rule), the user message around a prompt, and the prompts of
// the two functions (continue the script, rewrite one scene).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/assistant_context.h"

namespace penlore::services {

extern const char* const kAssistantSystemMessage;

inline constexpr int kMinSceneCount = 1;
inline constexpr int kMaxSceneCount = 10;
inline constexpr int kDefaultSceneCount = 3;

// The user message: the existing script (when given), the character and location names (when
// there are any), then the prompt and the closing reminder.
std::string assistantUserMessage(std::string_view prompt, const std::optional<std::string>& existingScript,
                                 const std::vector<std::string>& characters,
                                 const std::vector<std::string>& locations);

// "Write 3 new scenes that continue the story naturally." and the instructions, if any.
std::string generateScenesPrompt(int count, std::string_view instructions);

std::string regenerateScenePrompt(const RegenerationContext& context, const std::vector<std::string>& characters,
                                  const std::vector<std::string>& locations, std::string_view instructions);

}  // namespace penlore::services
