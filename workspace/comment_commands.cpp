// The bridge methods of inline comments ("comments.<operation>", one per thing the writer does
// with the comment box), and the context through which the editor's Quick Note opens the box.

#include <nlohmann/json.hpp>

#include "account/user_store.h"
#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/comments.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"

namespace penlore::workspace {

namespace {

using namespace params;

BoxPoint point(const Json& params, const char* name) {
  const Json& value = param(params, name);
  if (!value.is_object()) throw BadParams(std::string(name) + " must be an object with x and y");
  return {number(value, "x"), number(value, "y")};
}

editor::WindowSize windowSize(const Json& params) {
  const Json& value = param(params, "window");
  if (!value.is_object()) throw BadParams("window must be an object with width and height");
  return {number(value, "width"), number(value, "height")};
}

using CommentOperation = std::function<void(ScriptSession&, const std::optional<CommentAuthor>& user,
                                            const Json& params, common::Completion<Json> done)>;

void registerComment(App& app, AppInitializer& initializer, const std::string& operation, std::string summary,
                     CommentOperation run) {
  app.registerCommand("comments." + operation, std::move(summary),
                      [&initializer, run = std::move(run)](const Json& params, common::Completion<Json> done) {
                        ScriptSession* session = initializer.session();
                        if (!session) return done(common::Result<Json>::failure("The database is not open"));
                        try {
                          run(*session, currentCommentAuthor(initializer), params, std::move(done));
                        } catch (const BadParams& bad) {
                          done(common::Result<Json>::failure(bad.what(), "bad_params"));
                        }
                      });
}

}  // namespace

std::optional<CommentAuthor> currentCommentAuthor(AppInitializer& initializer) {
  CloudServices* cloud = initializer.cloud();
  if (!cloud) return std::nullopt;
  const auto& user = cloud->users().currentUser();
  if (!user) return std::nullopt;
  return CommentAuthor{user->id, user->name, user->avatarUrl};
}

editor::EditorActionContext editorActionContext(ScriptSession& session, std::optional<CommentAuthor> user) {
  editor::EditorActionContext context;
  context.hasActiveScript = !session.activeScriptId().empty();
  context.openFloatingCommentInput = [&session, user = std::move(user)](double x, double y, editor::WindowSize window) {
    session.comments().openAtSelection({x, y}, window, user);
  };
  return context;
}

void registerCommentCommands(App& app, AppInitializer& initializer) {
  registerComment(app, initializer, "openForBlock",
                  "The hover button of a block: its comment, or a new one on the block",
                  [](ScriptSession& session, const auto& user, const Json& params, auto done) {
                    const Json& key = param(params, "blockKey");
                    if (!key.is_number_integer() || key.get<long long>() < 0) throw BadParams("blockKey must be a block key");
                    std::optional<BoxPoint> mark;
                    if (params.contains("markPosition") && !params["markPosition"].is_null())
                      mark = point(params, "markPosition");
                    bool opened = session.comments().openForBlock(key.get<editor::NodeKey>(), point(params, "position"),
                                                                  mark, windowSize(params), user);
                    done(Json{{"opened", opened}});
                  });
  registerComment(app, initializer, "openForMark", "A click on a comment mark: opens its comment",
                  [](ScriptSession& session, const auto& user, const Json& params, auto done) {
                    bool opened = session.comments().openForMark(text(params, "markId"), point(params, "position"),
                                                                 windowSize(params), user);
                    done(Json{{"opened", opened}});
                  });
  registerComment(app, initializer, "close", "Closes the comment box without saving",
                  [](ScriptSession& session, const auto&, const Json&, auto done) {
                    session.comments().close();
                    done(Json(nullptr));
                  });
  registerComment(app, initializer, "setColor", "Chooses the box's colour (and the open comment's)",
                  [](ScriptSession& session, const auto&, const Json& params, auto done) {
                    if (!session.comments().setColor(text(params, "color"))) throw BadParams("color must be a colour name");
                    done(Json(nullptr));
                  });
  registerComment(app, initializer, "save", "Saves the box's text: the open comment, or a new one",
                  [](ScriptSession& session, const auto& user, const Json& params, auto done) {
                    session.comments().save(text(params, "text"), user, [done](common::Status saved) {
                      if (!saved) return done(common::Result<Json>(saved.error()));
                      done(Json(nullptr));
                    });
                  });
  registerComment(app, initializer, "delete", "Deletes the open comment (the author's own)",
                  [](ScriptSession& session, const auto& user, const Json&, auto done) {
                    auto removed = session.comments().remove(user);
                    if (!removed) return done(common::Result<Json>(removed.error()));
                    done(Json(nullptr));
                  });
}

}  // namespace penlore::workspace
