/*
 * Builds the configs verb in two levels: each action is a subcommand, and all of them write into
 * one shared ConfigsRequest. The lambdas in add_configs attach what several actions have in
 * common: the NAME and FILE arguments and --save. While CLI11 reads a line, the options fill the
 * request and the callback of the chosen action records which one it was; as_is then hands out a
 * copy. A line takes exactly one action, so options of two actions cannot mix in the request.
 */
#include "orlanctl/cli/command_line.hpp"

namespace orlan::cli::line {

Verb add_configs(CLI::App& tool) {
  using Action = ConfigsRequest::Action;
  auto r = std::make_shared<ConfigsRequest>();
  auto* verb =
      tool.add_subcommand("configs", R"(the stored configurations: list, show, save, delete,
export, import, import-legacy

The stored configurations, the same library as in Orlan Config.)");
  verb->formatter(help_format("ACTION"));  // before the actions, which take it over
  verb->require_subcommand(1);
  verb->footer(R"(With --save an import is also stored: under NAME, else the file name without
its extension (import) or the module name in the file, trimmed, or
"legacy-import" when that is empty (import-legacy). A name that is already
stored is refused; pick another with --save NAME.)");

  const auto action = [&](std::string word, Action chosen, std::string description) {
    auto* sub = verb->add_subcommand(std::move(word), std::move(description));
    sub->group("Actions");
    // Runs during the parse, after add_configs has returned, so it holds r and chosen by value,
    // unlike the lambda around it.
    sub->callback([r, chosen] { r->action = chosen; });
    return sub;
  };
  const auto name = [r](CLI::App* sub, std::string description) {
    sub->add_option("NAME", r->name, std::move(description))->required();
  };
  const auto file = [r](CLI::App* sub, std::string description) {
    sub->add_option("FILE", r->file, std::move(description))->required();
  };
  const auto save = [r](CLI::App* sub) {
    // CLI11 gives it a NAME only when FILE is still to come: in "--save p.json"
    // the word is the file.
    sub->add_option_function<std::string>(
           "--save",
           [r](const std::string& as) {
             // A bare --save arrives here as an empty string: save is set and save_name stays
             // untouched.
             r->save = true;
             if (!as.empty()) r->save_name = as;
           },
           "store the result as well, under NAME if given")
        ->expected(0, 1)
        ->type_name("[NAME]");
  };

  auto* list = action("list", Action::List, "names and save times, newest first");
  add_switch(*list, "--json", r->json, "print the list as JSON");

  name(action("show", Action::Show, "print a stored configuration as JSON"), "the configuration");

  auto* store = action("save", Action::Save,
                       "store a configuration file under NAME\n"
                       "(replaces a configuration of that name)");
  // The order of these two calls is the order on the line: NAME first, then FILE.
  name(store, "the name to store it under");
  file(store, "the configuration file (JSON)");

  name(action("delete", Action::Delete, "delete a stored configuration"), "the configuration");

  auto* exported = action("export", Action::Export, "write a stored configuration to FILE");
  name(exported, "the configuration");
  file(exported, "the file to write");

  auto* imported =
      action("import", Action::Import, "read a configuration file (JSON) and print it");
  file(imported, "the configuration file");
  save(imported);

  auto* legacy =
      action("import-legacy", Action::ImportLegacy, "convert a legacy .cfg file and print it");
  file(legacy, "the legacy file");
  save(legacy);

  // Used in usage errors: "configs show X --json" is answered with "--json is only for 'configs
  // list'".
  return {verb, as_is(r), {{"--json", "'configs list'"}, {"--save", "the imports"}}};
}

}  // namespace orlan::cli::line
