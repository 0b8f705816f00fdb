#pragma once
// The command line of orlanctl, read into one request per run. Pure: no I/O,
// no clock, no environment. Each verb's options, arguments and help are
// declared in cli/ (with CLI11); the verbs that carry out a request live in
// verbs.hpp.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/strict_json.hpp"

namespace orlan::cli {

using namespace std::chrono_literals;

inline constexpr std::string_view kVersionText = "orlanctl 1.0.0";

inline constexpr std::chrono::milliseconds kDefaultReadTimeout = 3s;
// How long flash searches for the bootloader before it gives up.
inline constexpr std::chrono::milliseconds kDefaultBootloaderWait = 60s;
inline constexpr std::chrono::milliseconds kDefaultRebootTimeout = 10s;

// `orlanctl --help`, `orlanctl VERB --help`; an empty topic is the tool's.
struct HelpRequest {
  std::string topic;
  friend bool operator==(const HelpRequest&, const HelpRequest&) = default;
};

struct VersionRequest {
  friend bool operator==(const VersionRequest&, const VersionRequest&) = default;
};

// `invoke COMMAND [JSON-ARGS]` or `invoke --list`.
struct InvokeRequest {
  bool list = false;
  std::string command;
  json::Json args = json::Json::object();
  std::optional<std::string> port;
  std::optional<std::filesystem::path> file;  // the answer of a file dialog
  bool events = false;
  friend bool operator==(const InvokeRequest&, const InvokeRequest&) = default;
};

struct PortsRequest {
  bool json = false;
  bool watch = false;  // print the list again on every change, until Ctrl+C
  friend bool operator==(const PortsRequest&, const PortsRequest&) = default;
};

// What stands in the way of opening a port.
struct DiagnoseRequest {
  std::string port;
  bool json = false;
  friend bool operator==(const DiagnoseRequest&, const DiagnoseRequest&) = default;
};

struct ReadRequest {
  std::string port;
  std::chrono::milliseconds timeout = kDefaultReadTimeout;
  bool events = false;
  friend bool operator==(const ReadRequest&, const ReadRequest&) = default;
};

struct WriteRequest {
  std::string port;
  std::filesystem::path file;
  std::chrono::milliseconds timeout = kDefaultReadTimeout;           // reading the module first
  std::chrono::milliseconds reboot_timeout = kDefaultRebootTimeout;  // its identity after "X"
  bool dry_run = false;  // show what would change, send nothing
  bool json = false;     // the changes and the outcome as one JSON document
  bool events = false;
  friend bool operator==(const WriteRequest&, const WriteRequest&) = default;
};

// `apply FILE --port P [--port P2 ...]`: one file onto several modules at once.
struct ApplyRequest {
  std::vector<std::string> ports;  // each once
  std::filesystem::path file;
  bool yes = false;   // write without asking
  bool json = false;  // the outcomes as one JSON document
  friend bool operator==(const ApplyRequest&, const ApplyRequest&) = default;
};

// `replace --port P --old SERIAL`: the new module on P gets the old one's
// last verified configuration from the journal.
struct ReplaceRequest {
  std::string port;
  std::string old_serial;  // as the journal writes it: "00:00:01:23:45:67"
  bool yes = false;
  bool json = false;
  friend bool operator==(const ReplaceRequest&, const ReplaceRequest&) = default;
};

struct FlashRequest {
  std::string port;
  std::filesystem::path file;
  bool events = false;
  bool yes = false;        // flash without asking
  bool no_backup = false;  // do not store the module's settings first
  std::chrono::milliseconds wait = kDefaultBootloaderWait;  // for the bootloader
  bool json = false;                                        // the outcome as one JSON document
  friend bool operator==(const FlashRequest&, const FlashRequest&) = default;
};

struct MonitorRequest {
  std::string port;
  bool events = false;
  friend bool operator==(const MonitorRequest&, const MonitorRequest&) = default;
};

struct ConfigsRequest {
  enum class Action { List, Show, Save, Delete, Export, Import, ImportLegacy };
  Action action = Action::List;
  std::string name;            // show, save, delete, export
  std::filesystem::path file;  // save, export, import, import-legacy
  bool json = false;           // list
  bool save = false;           // import, import-legacy: also store the result
  std::optional<std::string> save_name;
  friend bool operator==(const ConfigsRequest&, const ConfigsRequest&) = default;
};

// A date and time as typed: "2027-01-04", "2027-01-04T09:30", "2027-01-04 09:30:15",
// each in local time, or with "Z" at the end in UTC.
struct CivilTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool utc = false;
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// `journal [--serial S] [--since DATE] [--json]`, `journal export FILE`.
struct JournalRequest {
  enum class Action { List, Export };
  Action action = Action::List;
  std::optional<std::string> serial;  // as the journal writes it: "00:00:01:23:45:67"
  std::optional<CivilTime> since;
  bool json = false;           // list
  std::filesystem::path file;  // export
  friend bool operator==(const JournalRequest&, const JournalRequest&) = default;
};

using Request =
    std::variant<HelpRequest, VersionRequest, InvokeRequest, PortsRequest, DiagnoseRequest,
                 ReadRequest, WriteRequest, ApplyRequest, ReplaceRequest, FlashRequest,
                 MonitorRequest, ConfigsRequest, JournalRequest>;

// What was wrong, and whose help to point at ("" for the tool's).
struct UsageError {
  std::string message;
  std::string topic;
  friend bool operator==(const UsageError&, const UsageError&) = default;
};

// `args` without the program name.
std::expected<Request, UsageError> parse_command_line(std::span<const std::string_view> args);

// The help of a verb ("read", "configs", ...) or, for "", of the tool.
std::string help_text(std::string_view topic);

// The two lines printed for a usage error.
std::string usage_error_text(const UsageError& error);

}  // namespace orlan::cli
