#include "shell/main_thread.hpp"

#include <glib.h>

#include <memory>

namespace orlan::shell {

void post_to_main(std::function<void()> work) {
  auto* boxed = std::make_unique<std::function<void()>>(std::move(work)).release();
  // An idle source at default priority keeps the posting order; invoke_full
  // would run at once when called on the main thread, jumping the queue.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed,
      [](gpointer data) {
        // Takes the work back into an owner, which frees it.
        std::unique_ptr<std::function<void()>> owner(static_cast<std::function<void()>*>(data));
      });
}

}  // namespace orlan::shell
