// diagnose: what stands in the way of opening a port.
#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {

int run_diagnose(const DiagnoseRequest& r, Env& env) {
  CoreSession core(env.console, {false, std::nullopt, env.delay});
  auto reply = call(core, "diagnose_port", {{"port", r.port}});
  if (!reply) {
    fail_line(env.console, error_sentence(reply.error()));
    return kExitFailed;
  }
  env.console.out(r.json ? pretty(*reply) : diagnosis_text(*reply));
  return reply->value("problem", "") == "none" ? kExitOk : kExitFailed;
}

}  // namespace orlan::cli::verb
