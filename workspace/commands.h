#pragma once
// The bridge's command table: every method the interface can call, registered on the App.
// ui/bridge/api.ts holds one typed wrapper per name here (a contract test compares the two).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_actions.h"

namespace penlore::interchange {
class DownloadOffers;
}

namespace penlore::workspace {

class App;
class AppInitializer;
class ScriptSession;
struct CommentAuthor;

void registerCommands(App& app, AppInitializer& initializer);
// The account's and sync's part of the table (user.*, profile.*, sync.*).
void registerAccountCommands(App& app, AppInitializer& initializer);
// The UI store's operations (ui.*) and the language and theme settings (locale.*, theme.*).
void registerUICommands(App& app, AppInitializer& initializer);
// The shortcut store's operations (shortcuts.*).
void registerShortcutCommands(App& app, AppInitializer& initializer);
// The project tree's and the trash's operations (projects.*, trash.*), with the writer's ways of
// opening a script and of starting a new one (script.open, script.openNewScriptDialog).
void registerProjectAndTrashCommands(App& app, AppInitializer& initializer);
void registerScriptOpeningCommands(App& app, AppInitializer& initializer);
// The open script's import and export (script.checkImportFile, script.importFile, script.export).
void registerInterchangeCommands(App& app, AppInitializer& initializer);
// The open script's title page (titlePage.updateField, titlePage.setCollapsed, titlePage.toggleCollapsed).
void registerTitlePageCommands(App& app, AppInitializer& initializer);
// Inline comments (comments.*).
void registerCommentCommands(App& app, AppInitializer& initializer);
// The current user as a comment's author; nothing while no user is known.
std::optional<CommentAuthor> currentCommentAuthor(AppInitializer& initializer);
// What the editor's actions reach outside the editor (the Quick Note's comment box, opened for
// `user`).
editor::EditorActionContext editorActionContext(ScriptSession& session, std::optional<CommentAuthor> user);
// The scene sidebar's operations (scenes.*) and the editor's scene decorations.
void registerSceneCommands(App& app, AppInitializer& initializer);
// Workspace backups (backup.status, backup.export, backup.checkFile, backup.import).
// In web mode (`offers` set) an exported backup is offered to the browser for one download
// instead of being written into this machine's downloads; a second registration replaces the first.
void registerBackupCommands(App& app, AppInitializer& initializer,
                            std::shared_ptr<interchange::DownloadOffers> offers = nullptr);
// The statistics dialog's figures (statistics.watch).
void registerStatisticsCommands(App& app, AppInitializer& initializer);
// The feedback dialog (feedback.*): its form, sent with the anti-spam token.
void registerFeedbackCommands(App& app, AppInitializer& initializer);
// The writing assistant (ai.*).
void registerAssistantCommands(App& app, AppInitializer& initializer);
// The open script's version history (versions.*).
void registerVersionCommands(App& app, AppInitializer& initializer);
// The search dialog (search.query, search.close, search.open).
void registerSearchCommands(App& app, AppInitializer& initializer);

}  // namespace penlore::workspace
