#include "shell/options.hpp"

namespace orlan::shell {

std::expected<Options, std::string> parse_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--extra-port") {
      if (i + 1 >= args.size()) return std::unexpected("--extra-port needs a device path");
      options.extra_ports.push_back(args[++i]);
    } else if (arg.starts_with("--extra-port=")) {
      options.extra_ports.push_back(arg.substr(13));
    } else if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--devtools") {
      options.developer_tools = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      return std::unexpected("unknown option " + arg);
    }
  }
  return options;
}

std::string usage_text() {
  return "Usage: orlan-config [OPTION...]\n"
         "Configure Orlan modules over a serial line.\n\n"
         "  --demo              also list a simulated module to connect to\n"
         "  --extra-port PATH   also list the device PATH (repeatable)\n"
         "  --automation        allow WebDriver automation (for tests)\n"
         "  --devtools          enable the web inspector\n"
         "  --version           print the version and exit\n"
         "  -h, --help          print this help and exit\n";
}

}  // namespace orlan::shell
