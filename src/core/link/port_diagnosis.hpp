#pragma once
// What stands in the way of opening a serial port, and what to do about it.
//
// gather_port_facts() looks at the system (the device node, the group
// database, this login's groups, the process table); diagnose() is a pure
// function of those facts, so every case can be tested without the system.
#include <optional>
#include <string>
#include <vector>

#include "core/base/strict_json.hpp"

namespace orlan {

struct PortHolder {
  int pid = 0;
  std::string name;  // the program's name as the process table has it
  friend bool operator==(const PortHolder&, const PortHolder&) = default;
};

struct PortFacts {
  std::string port;             // as asked for
  bool exists = false;          // the node is there
  bool is_char_device = false;  // and is a device, not a file
  bool is_tty = true;           // and a terminal (as far as can be told)
  // A folder on the way to the node that this user may not enter; the node
  // cannot even be looked at then.
  std::optional<std::string> closed_folder;
  std::optional<std::string> group;      // the group that owns the node
  unsigned mode = 0;                     // its permission bits
  bool accessible = false;               // this process may read and write it
  std::string user;                      // who runs this program
  bool in_group_now = false;             // this login has the node's group
  bool listed_in_group = false;          // the group database lists the user
  std::vector<PortHolder> holders;       // other processes that have it open
  bool busy = false;                     // an open attempt found it locked
  std::optional<std::string> vendor_id;  // of the USB adapter, when known
  std::optional<std::string> product_id;
  friend bool operator==(const PortFacts&, const PortFacts&) = default;
};

enum class PortProblem { Missing, NoPermission, InUse, NotATty, None };

struct PortDiagnosis {
  PortProblem problem = PortProblem::None;
  std::string fix;                     // what to do, in English
  std::optional<std::string> command;  // the exact command to run, if there is one
  PortFacts facts;
};

PortDiagnosis diagnose(PortFacts facts);

// The holder a diagnosis names of those that have a port open: ModemManager
// when it is among them (it probes every new adapter), else the first (the
// holder of its lock, when that is known).
std::optional<PortHolder> named_holder(const std::vector<PortHolder>& holders);

// {"port", "problem", "fix", "command", "facts": {...}}; problem is one of
// "missing", "no_permission", "in_use", "not_a_tty", "none".
json::Json to_json(const PortDiagnosis& diagnosis);

// Reads the facts of `port` from this system. Never fails: what cannot be
// found out stays at its default. An open attempt is made only when nothing
// else explains a failure (it may toggle the adapter's control lines).
PortFacts gather_port_facts(const std::string& port);

// The other processes that have `port` open, from the process table alone
// (nothing is opened), the holder of its lock first. Processes of other users
// stay hidden unless we run as root. gather_port_facts orders them alike.
std::vector<PortHolder> port_holders(const std::string& port);

}  // namespace orlan
