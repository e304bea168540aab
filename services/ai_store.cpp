#include "services/ai_store.h"

#include <nlohmann/json.hpp>

#include "account/user_store.h"
#include "services/assistant_prompts.h"

namespace penlore::services {

using Json = nlohmann::json;

Json generatedElementsJson(const std::vector<GeneratedElement>& elements) {
  Json out = Json::array();
  for (const auto& element : elements)
    out.push_back(Json{{"type", editor::elementTypeName(element.type)}, {"content", element.content}});
  return out;
}

AIStore::AIStore(account::UserStore& users) : users_(users) {}

void AIStore::setPendingContent(std::optional<std::vector<GeneratedElement>> content) {
  pendingContent_ = std::move(content);
  notify({"pendingContent"});
}

void AIStore::setIsGenerating(bool generating) {
  if (isGenerating_ == generating) return;
  isGenerating_ = generating;
  notify({"isGenerating"});
}

void AIStore::setGenerationError(std::optional<std::string> error) {
  if (generationError_ == error) return;
  generationError_ = std::move(error);
  notify({"generationError"});
}

void AIStore::setShowGenerateDialog(bool show) {
  if (showGenerateDialog_ == show) return;
  showGenerateDialog_ = show;
  notify({"showGenerateDialog"});
}

void AIStore::openDialog(DialogMode mode, std::optional<DialogScene> scene) {
  dialogMode_ = mode;
  dialogScene_ = std::move(scene);
  showGenerateDialog_ = true;
  notify({"showGenerateDialog", "dialogMode", "dialogScene"});
}

void AIStore::clearGeneration() {
  pendingContent_.reset();
  pendingRegeneration_.reset();
  regeneratingSceneId_.reset();
  isGenerating_ = false;
  generationError_.reset();
  notify({"pendingContent", "pendingRegeneration", "regeneratingSceneId", "isGenerating", "generationError"});
}

void AIStore::setRegeneratingSceneId(std::optional<std::string> sceneId) {
  if (regeneratingSceneId_ == sceneId) return;
  regeneratingSceneId_ = std::move(sceneId);
  notify({"regeneratingSceneId"});
}

void AIStore::setPendingRegeneration(std::optional<PendingRegeneration> regeneration) {
  pendingRegeneration_ = std::move(regeneration);
  notify({"pendingRegeneration"});
}

bool AIStore::requireAuth() {
  if (users_.isAuthenticated() && !users_.isAnonymous()) return true;
  users_.setShowAuthDialog(true);
  return false;
}

const AIStore::Fields& AIStore::allFields() {
  static const Fields fields = {"pendingContent", "pendingRegeneration", "regeneratingSceneId", "isGenerating",
                                "generationError", "showGenerateDialog", "dialogMode", "dialogScene", "busy",
                                "sceneCountBounds"};
  return fields;
}

Json AIStore::toJson(const Fields& fields) const {
  Json out = Json::object();
  bool busyChanged = false;
  for (const auto& field : fields) {
    if (field == "pendingContent") {
      out[field] = pendingContent_ ? generatedElementsJson(*pendingContent_) : Json(nullptr);
    } else if (field == "pendingRegeneration") {
      out[field] = pendingRegeneration_ ? Json{{"sceneId", pendingRegeneration_->sceneId},
                                               {"elements", generatedElementsJson(pendingRegeneration_->elements)}}
                                        : Json(nullptr);
    } else if (field == "regeneratingSceneId") {
      out[field] = regeneratingSceneId_ ? Json(*regeneratingSceneId_) : Json(nullptr);
      busyChanged = true;
    } else if (field == "isGenerating") {
      out[field] = isGenerating_;
      busyChanged = true;
    } else if (field == "generationError") {
      out[field] = generationError_ ? Json(*generationError_) : Json(nullptr);
    } else if (field == "showGenerateDialog") {
      out[field] = showGenerateDialog_;
    } else if (field == "dialogMode") {
      out[field] = dialogMode_ == DialogMode::Generate ? "generate" : "regenerate";
    } else if (field == "dialogScene") {
      out[field] = dialogScene_ ? Json{{"id", dialogScene_->id}, {"title", dialogScene_->title},
                                       {"index", dialogScene_->index}}
                                : Json(nullptr);
    } else if (field == "busy") {
      busyChanged = true;
    } else if (field == "sceneCountBounds") {
      out[field] = Json{{"min", kMinSceneCount}, {"max", kMaxSceneCount}, {"default", kDefaultSceneCount}};
    }
  }
  if (busyChanged) out["busy"] = busy();
  return out;
}

}  // namespace penlore::services
