/*
 * Runs callbacks from a GLib main context, at its next turn or after a delay. Each callback
 * becomes a source whose Task carries an id and a weak pointer to the shared State. The table
 * there holds one reference per pending source, and whoever takes the entry out under the mutex,
 * be it firing, cancelling or destruction, releases that reference.
 */
#include "common/scheduler.h"

#include <glib.h>

#include <unordered_map>

namespace penlore::common {

// Timers are GLib sources attached to the context. The shared state outlives the scheduler for
// as long as a source still refers to it, so a source firing after destruction does nothing.
struct GLibScheduler::State {
  GMainContext* context = nullptr;
  std::mutex mutex;
  // Ids start at 1, leaving 0 to mean no timer, as Debouncer uses it.
  TimerId nextId = 1;
  std::unordered_map<TimerId, GSource*> sources;
  bool alive = true;
};

namespace {

struct Task {
  std::weak_ptr<GLibScheduler::State> state;
  TimerId id;
  std::function<void()> fn;
};

gboolean runTask(gpointer data) {
  auto* task = static_cast<Task*>(data);
  auto state = task->state.lock();
  if (!state) return G_SOURCE_REMOVE;
  GSource* own = nullptr;
  {
    std::lock_guard lock(state->mutex);
    if (!state->alive) return G_SOURCE_REMOVE;
    auto it = state->sources.find(task->id);
    if (it != state->sources.end()) {
      own = it->second;
      state->sources.erase(it);
    }
  }
  // The reference the table held; GLib keeps its own while the source is dispatched.
  if (own) g_source_unref(own);
  // Runs outside the lock, so the callback may schedule or cancel on the same scheduler.
  auto fn = std::move(task->fn);
  if (fn) fn();
  return G_SOURCE_REMOVE;
}

void destroyTask(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

GLibScheduler::GLibScheduler(GMainContext* context) : state_(std::make_shared<State>()) {
  state_->context = context ? g_main_context_ref(context) : g_main_context_ref_thread_default();
}

GLibScheduler::~GLibScheduler() {
  std::unordered_map<TimerId, GSource*> sources;
  {
    std::lock_guard lock(state_->mutex);
    state_->alive = false;
    sources.swap(state_->sources);
  }
  for (auto& [id, source] : sources) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  g_main_context_unref(state_->context);
}

Millis GLibScheduler::now() const { return g_get_real_time() / 1000; }

void GLibScheduler::post(std::function<void()> fn) { after(0, std::move(fn)); }

TimerId GLibScheduler::after(Millis delay, std::function<void()> fn) {
  GSource* source = delay <= 0 ? g_idle_source_new()
                               : g_timeout_source_new(static_cast<guint>(delay));
  TimerId id;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->nextId++;
    // Entered before the source is attached, so a callback that fires at once on another thread
    // finds its entry.
    state_->sources.emplace(id, g_source_ref(source));
  }
  // Idle sources default to a lower priority; this puts posted work level with timers.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runTask, new Task{state_, id, std::move(fn)}, destroyTask);
  g_source_attach(source, state_->context);
  g_source_unref(source);
  return id;
}

bool GLibScheduler::cancel(TimerId id) {
  GSource* source = nullptr;
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->sources.find(id);
    // A callback that has begun to run is already out of the table, so cancelling it returns
    // false.
    if (it == state_->sources.end()) return false;
    source = it->second;
    state_->sources.erase(it);
  }
  // Done after unlocking: destroying the source can free the Task, and whatever the callback
  // captured may call back into the scheduler.
  g_source_destroy(source);
  g_source_unref(source);
  return true;
}

}  // namespace penlore::common
