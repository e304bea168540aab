// The feedback dialog's methods. The form lives here for the life of the App; while the dialog
// is open every change of it goes to the front end as a "feedback" event (the whole state), and
// the squarings of its anti-spam challenge run on worker threads joined before the form goes.
#include <nlohmann/json.hpp>

#include <memory>

#include "common/http.h"
#include "services/feedback_form.h"
#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/locale_settings.h"
#include "workspace/worker_threads.h"

namespace penlore::workspace {

namespace {

inline constexpr const char* kFeedbackEvent = "feedback";

// The command handlers registered below each capture the shared_ptr to one instance, so it lives
// until the last of them is destroyed. Members are destroyed in reverse order of declaration, so
// anything the form depends on must stand above form.
struct FeedbackDialog {
  explicit FeedbackDialog(App& app, AppInitializer& initializer)
      : app(app), initializer(initializer) {}
  // Declared first, so it is joined after the form (whose going away stops the squarings).
  WorkerThreads workers;
  App& app;
  AppInitializer& initializer;
  // Filled only when there are no cloud services at the form's first use. It stands before form,
  // which is built on this client and so has to be destroyed first.
  std::unique_ptr<common::Http> ownHttp;
  std::unique_ptr<services::FeedbackForm> form;
  // Gates the change events, not the form: the setters still work while this is false, but no
  // event is emitted for them.
  bool open = false;

  // Builds the form on first use and returns that same one afterwards. The transport is chosen in
  // that first call only, so a form that started on its own client stays with it even if cloud
  // services appear later.
  services::FeedbackForm& ensureForm() {
    if (form) return *form;
    common::HttpTransport* http = nullptr;
    if (initializer.cloud()) {
      http = &initializer.cloud()->http();
    } else {
      ownHttp = std::make_unique<common::Http>(app.scheduler());
      http = ownHttp.get();
    }
    form = std::make_unique<services::FeedbackForm>(services::FeedbackFormDeps{
        app.scheduler(), *http,
        [this](std::function<void()> work) { workers.run(std::move(work)); },
        services::FeedbackConfig::fromEnvironment()});
    // The flag is read at each change rather than at registration, so one callback serves every
    // opening and closing of the dialog.
    form->setOnChange([this] {
      if (open) app.emit(kFeedbackEvent, form->toJson());
    });
    return *form;
  }

  Json state() { return ensureForm().toJson(); }
};

// An absent parameter becomes the empty string, so a view that sends no platform or hostname needs
// no case of its own.
std::string optionalText(const Json& params, const char* name) {
  auto value = params::textOrNone(params, name);
  return value ? *value : std::string();
}

}  // namespace

void registerFeedbackCommands(App& app, AppInitializer& initializer) {
  auto dialog = std::make_shared<FeedbackDialog>(app, initializer);

  app.registerCommand("feedback.open",
                      "The feedback dialog opens with a fresh form ({userAgent, platform?, "
                      "hostname?} of the view); answers "
                      "its state, then \"feedback\" events carry every change until it closes",
                      [dialog](const Json& params, common::Completion<Json> done) {
                        auto& form = dialog->ensureForm();
                        services::FeedbackOrigin origin;
                        origin.appVersion = dialog->initializer.options().version;
                        origin.desktop = dialog->initializer.options().desktopMode;
                        origin.userAgent = optionalText(params, "userAgent");
                        origin.platform = optionalText(params, "platform");
                        origin.locale = dialog->initializer.locale().current("");
                        // Silences events while the form is reset: if the dialog was already open,
                        // the flag is still true here and changes could reach the page ahead of
                        // the answer. It is raised again before the answer, which carries the
                        // finished state.
                        dialog->open = false;
                        form.open(std::move(origin), optionalText(params, "hostname"));
                        dialog->open = true;
                        done(form.toJson());
                      });
  app.registerCommand("feedback.close",
                      "The feedback dialog closes: the form is reset, a running send given up",
                      [dialog](const Json&, common::Completion<Json> done) {
                        // Lowered first, so that what close() changes is not sent to a page that
                        // has left the dialog. A close without an earlier open builds a form and
                        // closes it.
                        dialog->open = false;
                        dialog->ensureForm().close();
                        done(Json(nullptr));
                      });
  app.registerCommand("feedback.setType", "Chooses the feedback type (suggestion, bug, rating)",
                      [dialog](const Json& params, common::Completion<Json> done) {
                        // A name that parses to no type is refused before the form is touched, so
                        // the earlier choice stands.
                        auto type = services::parseFeedbackType(params::text(params, "type"));
                        if (!type)
                          return done(common::Result<Json>::failure("Unknown feedback type"));
                        dialog->ensureForm().setType(*type);
                        done(dialog->state());
                      });
  app.registerCommand(
      "feedback.setRating", "Chooses the number of stars (0 to 5; 0: none)",
      [dialog](const Json& params, common::Completion<Json> done) {
        const Json& rating = params::param(params, "rating");
        // The type test must come first: get<int>() would turn 3.7 into 3 and would throw on text.
        // So 3.7, 3.0 and "3" fail without reaching setRating(), whose own false result leads to
        // the same failure.
        if (!rating.is_number_integer() || !dialog->ensureForm().setRating(rating.get<int>()))
          return done(
              common::Result<Json>::failure("The rating must be a whole number from 0 to 5"));
        done(dialog->state());
      });
  app.registerCommand("feedback.setMessage", "The message as typed",
                      [dialog](const Json& params, common::Completion<Json> done) {
                        // Answers null, not the state, so the typed text is not echoed in the
                        // reply.
                        dialog->ensureForm().setMessage(params::text(params, "text"));
                        done(Json(nullptr));
                      });
  app.registerCommand("feedback.setEmail", "The e-mail address as typed",
                      [dialog](const Json& params, common::Completion<Json> done) {
                        dialog->ensureForm().setEmail(params::text(params, "text"));
                        done(Json(nullptr));
                      });
  app.registerCommand("feedback.setTrapField", "The hidden field only form-filling robots fill",
                      [dialog](const Json& params, common::Completion<Json> done) {
                        dialog->ensureForm().setTrapField(params::text(params, "text"));
                        done(Json(nullptr));
                      });
  app.registerCommand(
      "feedback.send",
      "Sends the form (checks, anti-spam token, post); answers the state at once, the rest "
      "follows as \"feedback\" events",
      [dialog](const Json&, common::Completion<Json> done) {
        // The answer shows the form as it stands when send() returns. Later progress travels only
        // as events, which stop once feedback.close lowers the flag.
        dialog->ensureForm().send();
        done(dialog->state());
      });
  app.registerCommand("feedback.sendAnother", "The thank-you view's \"Send another\": a fresh form",
                      [dialog](const Json&, common::Completion<Json> done) {
                        // Unlike feedback.open, this leaves the flag as it is, so changes made
                        // here may arrive as events before the answer.
                        dialog->ensureForm().sendAnother();
                        done(dialog->state());
                      });
}

}  // namespace penlore::workspace
