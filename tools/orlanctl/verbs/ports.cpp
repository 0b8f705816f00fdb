// ports: the serial ports, once or on every change.
#include <mutex>
#include <thread>

#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {
namespace {

// Prints each port list that differs from the one before: a table, or one
// JSON array per line. Lists come from the main thread and from the watch.
class PortListView {
 public:
  PortListView(Console& console, bool json) : console_(console), json_(json) {}

  void show(const Json& ports) {
    std::lock_guard lock(mutex_);
    if (shown_ && *shown_ == ports) return;
    if (json_) {
      console_.out(json::to_text(ports) + "\n");
    } else {
      console_.out((shown_ ? "\n" : "") + ports_table(ports));
    }
    shown_ = ports;
  }

 private:
  Console& console_;
  const bool json_;
  std::mutex mutex_;
  std::optional<Json> shown_;
};

int run_port_watch(const PortsRequest& r, CoreSession& core, Env& env) {
  PortListView view(env.console, r.json);
  auto subscription = core.app().subscribe([&view](std::string_view event, const Json& payload) {
    if (event == "serial://ports") view.show(payload);
  });
  // Watching first: a port that comes while the list is taken is not missed.
  auto watch = core.watch_ports();
  if (!watch) {
    fail_line(env.console, watch.error());
    return kExitFailed;
  }
  auto listed = call(core, "list_ports");
  if (!listed) {
    fail_line(env.console, error_sentence(listed.error()));
    return kExitFailed;
  }
  view.show(*listed);
  while (!interrupted(env)) std::this_thread::sleep_for(kInterruptPoll);
  return kExitOk;
}

}  // namespace

int run_ports(const PortsRequest& r, Env& env) {
  CoreSession core(env.console, {false, std::nullopt, env.delay});
  if (r.watch) return run_port_watch(r, core, env);
  auto reply = call(core, "list_ports");
  if (!reply) {
    fail_line(env.console, error_sentence(reply.error()));
    return kExitFailed;
  }
  env.console.out(r.json ? pretty(*reply) : ports_table(*reply));
  return kExitOk;
}

}  // namespace orlan::cli::verb
