// configs: the stored configurations, and files in and out of them.
#include <fmt/format.h>

#include "orlanctl/error_phrases.hpp"
#include "orlanctl/text_output.hpp"
#include "orlanctl/verbs/session.hpp"

namespace orlan::cli::verb {
namespace {

// The name an import is stored under: the one given, else the file's stem
// (JSON) or the module name in the file, or "legacy-import" (legacy).
std::expected<std::string, ConfigError> import_name(const ConfigsRequest& r,
                                                    const StoredConfig& imported) {
  std::string candidate;
  if (r.save_name) {
    candidate = *r.save_name;
  } else if (r.action == ConfigsRequest::Action::Import) {
    candidate = r.file.stem().string();
  } else {
    auto trimmed = config_store::validate_name(imported.module_name);
    if (!trimmed && std::holds_alternative<config_error::EmptyName>(trimmed.error())) {
      return std::string("legacy-import");
    }
    candidate = imported.module_name;
  }
  return config_store::validate_name(candidate);
}

int run_import(const ConfigsRequest& r, CoreSession& core, Env& env) {
  const bool legacy = r.action == ConfigsRequest::Action::ImportLegacy;
  auto reply = call(core, legacy ? "import_legacy_config" : "import_config");
  if (!reply) {
    fail_line(env.console, error_sentence(reply.error()));
    return kExitFailed;
  }
  // The record as read; the file's stem beside it serves the window's name question.
  Json shown = *reply;
  if (shown.is_object()) shown.erase("file_stem");
  env.console.out(pretty(shown));
  if (!r.save) return kExitOk;

  auto imported = read_stored_config(*reply);
  if (!imported) {
    fail_line(env.console, imported.error());
    return kExitFailed;
  }
  auto name = import_name(r, *imported);
  if (!name) {
    fail_line(env.console, error_sentence(to_json(wire(name.error()))));
    return kExitFailed;
  }
  // Taken only when still free at the moment of the store's creation: a
  // check of the list first would let two imports both claim one name.
  if (auto saved = call(core, "create_config", {{"name", *name}, {"config", *reply}}); !saved) {
    if (saved.error().is_object() && saved.error().value("code", "") == "config_exists") {
      fail_line(env.console,
                fmt::format("a configuration named {} already exists; choose another name with "
                            "--save NAME",
                            json::to_text(Json(*name))));
    } else {
      fail_line(env.console, error_sentence(saved.error()));
    }
    return kExitFailed;
  }
  env.console.err(fmt::format("saved as {}\n", json::to_text(Json(*name))));
  return kExitOk;
}

}  // namespace

int run_configs(const ConfigsRequest& r, Env& env) {
  using Action = ConfigsRequest::Action;
  const bool dialog =
      r.action == Action::Export || r.action == Action::Import || r.action == Action::ImportLegacy;
  CoreSession core(env.console, {false, dialog ? std::optional(r.file) : std::nullopt, env.delay});
  auto done = [&](const CommandReply& reply, auto on_success) {
    if (!reply) {
      fail_line(env.console, error_sentence(reply.error()));
      return kExitFailed;
    }
    on_success(*reply);
    return kExitOk;
  };
  const Json quoted_name(r.name);
  switch (r.action) {
    case Action::List: {
      auto unreadable = call(core, "list_unreadable_configs");
      return done(call(core, "list_configs"), [&](const Json& list) {
        // The JSON stays the list of configurations that readers take it for.
        if (r.json) {
          env.console.out(pretty(list));
          return;
        }
        std::string text = configs_table(list);
        if (unreadable && unreadable->is_array()) {
          for (const auto& entry : *unreadable) {
            text += fmt::format("unreadable: {} ({})\n", entry.value("file", ""),
                                unreadable_reason(entry.value("reason", "")));
          }
        }
        env.console.out(text);
      });
    }
    case Action::Show:
      return done(call(core, "load_config", {{"name", r.name}}),
                  [&](const Json& config) { env.console.out(pretty(config)); });
    case Action::Save: {
      auto config = read_config_file(r.file);
      if (!config) {
        fail_line(env.console, config.error());
        return kExitFailed;
      }
      return done(call(core, "save_config", {{"name", r.name}, {"config", to_json(*config)}}),
                  [&](const Json&) {
                    env.console.err(fmt::format("saved {}\n", json::to_text(quoted_name)));
                  });
    }
    case Action::Delete:
      return done(call(core, "delete_config", {{"name", r.name}}), [&](const Json&) {
        env.console.err(fmt::format("deleted {}\n", json::to_text(quoted_name)));
      });
    case Action::Export:
      return done(call(core, "export_config", {{"name", r.name}}), [&](const Json&) {
        env.console.err(
            fmt::format("exported {} to {}\n", json::to_text(quoted_name), r.file.string()));
      });
    case Action::Import:
    case Action::ImportLegacy: return run_import(r, core, env);
  }
  return kExitFailed;
}

}  // namespace orlan::cli::verb
