#pragma once
// AIStore: the writing assistant's state as the interface sees it. The generated elements wait
// in `pendingContent` (to be appended) or `pendingRegeneration` (to replace a scene) until the
// editor has inserted them. Beside the assistant's own fields, the store keeps which dialog is
// open and for which scene (`dialogMode`, `dialogScene`), so the dialog draws what the core set;
// its JSON also carries `busy` and the dialog's `sceneCountBounds` (1 to 10, default 3).

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

#include "services/tagged_text.h"
#include "store/observable.h"

namespace penlore::account {
class UserStore;
}

namespace penlore::services {

struct PendingRegeneration {
  std::string sceneId;
  std::vector<GeneratedElement> elements;
};

// The scene a regenerate dialog is open for: its id, title and position in the scene list.
struct DialogScene {
  std::string id;
  std::string title;
  std::size_t index = 0;
};

enum class DialogMode { Generate, Regenerate };

class AIStore : public store::Observable {
 public:
  explicit AIStore(account::UserStore& users);

  const std::optional<std::vector<GeneratedElement>>& pendingContent() const { return pendingContent_; }
  const std::optional<PendingRegeneration>& pendingRegeneration() const { return pendingRegeneration_; }
  const std::optional<std::string>& regeneratingSceneId() const { return regeneratingSceneId_; }
  bool isGenerating() const { return isGenerating_; }
  const std::optional<std::string>& generationError() const { return generationError_; }
  bool showGenerateDialog() const { return showGenerateDialog_; }
  DialogMode dialogMode() const { return dialogMode_; }
  const std::optional<DialogScene>& dialogScene() const { return dialogScene_; }
  // Busy while generating or regenerating: every assistant control is disabled.
  bool busy() const { return isGenerating_ || regeneratingSceneId_.has_value(); }

  void setPendingContent(std::optional<std::vector<GeneratedElement>> content);
  void setIsGenerating(bool generating);
  void setGenerationError(std::optional<std::string> error);
  void setShowGenerateDialog(bool show);
  // Opens the dialog in a mode (a regenerate dialog names its scene), or closes it.
  void openDialog(DialogMode mode, std::optional<DialogScene> scene);
  // Every field but the dialog's back to its initial value.
  void clearGeneration();
  void setRegeneratingSceneId(std::optional<std::string> sceneId);
  void setPendingRegeneration(std::optional<PendingRegeneration> regeneration);
  // True when signed in; otherwise opens the sign-in dialog and answers false.
  bool requireAuth();

  nlohmann::json toJson(const Fields& fields) const;
  static const Fields& allFields();

 private:
  account::UserStore& users_;
  std::optional<std::vector<GeneratedElement>> pendingContent_;
  std::optional<PendingRegeneration> pendingRegeneration_;
  std::optional<std::string> regeneratingSceneId_;
  bool isGenerating_ = false;
  std::optional<std::string> generationError_;
  bool showGenerateDialog_ = false;
  DialogMode dialogMode_ = DialogMode::Generate;
  std::optional<DialogScene> dialogScene_;
};

nlohmann::json generatedElementsJson(const std::vector<GeneratedElement>& elements);

}  // namespace penlore::services
