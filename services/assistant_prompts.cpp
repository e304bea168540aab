#include "services/assistant_prompts.h"

#include "common/unicode_text.h"

namespace penlore::services {

const char* const kAssistantSystemMessage =
    "You are an expert screenplay writer. You write scenes in a structured tagged format.\n"
    "\n"
    "OUTPUT FORMAT RULES (CRITICAL):\n"
    "Every line MUST start with a tag in square brackets. Valid tags:\n"
    "- [HEADING] Scene heading (location and time)\n"
    "- [ACTION] Action/description lines\n"
    "- [CHARACTER] Character name before dialogue\n"
    "- [DIALOGUE] The spoken words\n"
    "- [PAREN] Parenthetical direction\n"
    "- [TRANSITION] Scene transitions\n"
    "\n"
    "EXAMPLE OUTPUT:\n"
    "[HEADING] INT. COFFEE SHOP - DAY\n"
    "[ACTION] A busy morning. CUSTOMERS line up at the counter.\n"
    "[CHARACTER] SARAH\n"
    "[PAREN] nervous\n"
    "[DIALOGUE] I need to tell you something.\n"
    "[CHARACTER] MIKE\n"
    "[DIALOGUE] What is it?\n"
    "[ACTION] Sarah looks away, unable to meet his eyes.\n"
    "\n"
    "RULES:\n"
    "1. ALWAYS use the exact tag format: [TAG] content\n"
    "2. One element per line\n"
    "3. CHARACTER tag always comes before DIALOGUE\n"
    "4. Keep ACTION lines concise (2-3 sentences max)\n"
    "5. Write cinematically - show, don't tell\n"
    "\n"
    "LANGUAGE RULE:\n"
    "If script context is provided, MATCH ITS LANGUAGE EXACTLY.\n"
    "Russian script = write in Russian. French = French. Etc.\n"
    "Never mix languages or translate.";

namespace {

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += names[i];
  }
  return out;
}

void appendInstructions(std::string& prompt, std::string_view instructions) {
  std::string_view trimmed = common::trimText(instructions);
  if (trimmed.empty()) return;
  prompt += "\n\nADDITIONAL INSTRUCTIONS:\n";
  prompt += trimmed;
}

}  // namespace

std::string assistantUserMessage(std::string_view prompt, const std::optional<std::string>& existingScript,
                                 const std::vector<std::string>& characters,
                                 const std::vector<std::string>& locations) {
  std::vector<std::string> parts;
  if (existingScript) {
    parts.push_back("EXISTING SCRIPT CONTEXT:");
    parts.push_back("\"\"\"");
    parts.push_back(*existingScript);
    parts.push_back("\"\"\"");
    parts.push_back("");
  }
  if (!characters.empty()) parts.push_back("CHARACTERS IN THIS SCRIPT: " + joinNames(characters));
  if (!locations.empty()) parts.push_back("LOCATIONS IN THIS SCRIPT: " + joinNames(locations));
  parts.push_back("");
  parts.push_back("WRITE A SCENE:");
  parts.push_back(std::string(prompt));
  parts.push_back("");
  parts.push_back("Remember: Use [TAG] format for every line. Match the language of the existing script if provided.");
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\n';
    out += parts[i];
  }
  return out;
}

std::string generateScenesPrompt(int count, std::string_view instructions) {
  std::string prompt = "Write " + std::to_string(count) + " new scene" + (count > 1 ? "s" : "") +
                       " that continue the story naturally.";
  appendInstructions(prompt, instructions);
  return prompt;
}

std::string regenerateScenePrompt(const RegenerationContext& context, const std::vector<std::string>& characters,
                                  const std::vector<std::string>& locations, std::string_view instructions) {
  std::string prompt = "Regenerate this scene: " + context.headingText + "\n\n";
  if (!context.previous.empty()) prompt += "PREVIOUS SCENE(S) FOR CONTEXT:\n" + context.previous + "\n\n";
  prompt += "REGENERATE THE SCENE ABOVE: " + context.headingText + "\n";
  prompt += "Write a new version of this scene that maintains story continuity.\n\n";
  if (!context.next.empty())
    prompt += "NEXT SCENE(S) FOR CONTEXT (scene should lead into this):\n" + context.next + "\n\n";
  if (!characters.empty()) prompt += "AVAILABLE CHARACTERS: " + joinNames(characters) + "\n";
  if (!locations.empty()) prompt += "KNOWN LOCATIONS: " + joinNames(locations) + "\n";
  appendInstructions(prompt, instructions);
  return prompt;
}

}  // namespace penlore::services
