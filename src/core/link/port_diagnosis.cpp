/*
 * Turns gathered port facts into one problem, a sentence of advice and sometimes a shell command,
 * without touching the system. diagnose() tests the facts in a fixed order and the first obstacle
 * that applies decides the result; for a permission or holder problem a helper then reads the
 * facts inside the same PortDiagnosis and fills in its texts. to_json() flattens that result for
 * output, and named_holder() gives callers the same choice of process that the in-use text makes.
 */
#include "core/link/port_diagnosis.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace orlan {
namespace {

// The names this tool runs under, as the process table shows them.
bool is_this_tool(const std::string& program) {
  // The match is exact, and Linux cuts a process name in /proc to 15 characters: a longer name
  // added here would have to be given in its cut form.
  return program == "orlan-config" || program == "orlanctl";
}

bool is_modem_manager(const std::string& program) { return program == "ModemManager"; }

// A word that is safe inside the shell commands below without quoting.
bool plain_word(const std::string& word) {
  // A space, a quote, a dollar sign or a non-ASCII byte fails the test, and so does an empty word.
  return !word.empty() && std::ranges::all_of(word, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

const char* problem_code(PortProblem problem) {
  switch (problem) {
    case PortProblem::Missing: return "missing";
    case PortProblem::NoPermission: return "no_permission";
    case PortProblem::InUse: return "in_use";
    case PortProblem::NotATty: return "not_a_tty";
    case PortProblem::None: break;
  }
  return "none";
}

// The cases run from the least known to the most: with a closed folder the node was never
// examined, so group and mode still hold their defaults and must not be read as findings.
void explain_permission(PortDiagnosis& d) {
  const auto& f = d.facts;
  if (f.closed_folder) {
    d.fix = fmt::format(
        "{} lies in the folder {}, which {} may not enter: ask the administrator of this "
        "computer for access to it, or choose the adapter's port under /dev.",
        f.port, *f.closed_folder, f.user);
    return;
  }
  // Both the read and the write bit are needed: 0660 & 0060 gives 0060 and passes, 0640 gives 0040
  // and does not.
  const bool group_may_use = (f.mode & 0060) == 0060;
  if (!f.group || !group_may_use) {
    d.fix = fmt::format(
        "{} may not be opened by {}, and no group gives access to it: ask the administrator of "
        "this computer for access.",
        f.port, f.user);
    return;
  }
  // A process gets its groups at login, so the database can already list the user while access is
  // still refused; usermod would change nothing here.
  if (f.listed_in_group) {
    d.fix = fmt::format(
        "{} is in the group {}, which may open {}, but this login started before that: log out "
        "and back in.",
        f.user, *f.group, f.port);
    return;
  }
  d.fix = fmt::format(
      "Only members of the group {} may open {}. Add yourself to it, then log out and back in:",
      *f.group, f.port);
  // -a keeps the user's other supplementary groups, which -G alone would replace. For a group name
  // that is not a plain word, command stays empty.
  if (plain_word(*f.group)) d.command = fmt::format("sudo usermod -aG {} \"$USER\"", *f.group);
}

void explain_holder(PortDiagnosis& d) {
  const auto& f = d.facts;
  // Reached when only `busy` is set: the open was refused, but no process could be named.
  if (f.holders.empty()) {
    d.fix = fmt::format("Another program has {} open: close it there, then connect again.", f.port);
    return;
  }
  // Must choose as named_holder() does, so change both together. With holders orlanctl,
  // ModemManager the second is named.
  const auto it =
      std::ranges::find_if(f.holders, [](const PortHolder& h) { return is_modem_manager(h.name); });
  if (it != f.holders.end()) {
    // The rule matches on both ids, so one alone is not enough.
    if (f.vendor_id && f.product_id) {
      d.fix = fmt::format(
          "ModemManager (pid {}) probes {} as if it were a modem. Tell it to leave this adapter "
          "alone with a udev rule in /etc/udev/rules.d/99-orlan-config.rules, then plug the "
          "adapter in again:",
          it->pid, f.port);
      // Doubled braces are fmt's escape: {{idVendor}} prints as {idVendor}. tee -a appends, so
      // rules already in the file stay.
      d.command = fmt::format(
          "echo 'SUBSYSTEM==\"tty\", ATTRS{{idVendor}}==\"{}\", ATTRS{{idProduct}}==\"{}\", "
          "ENV{{ID_MM_DEVICE_IGNORE}}=\"1\"' | sudo tee -a /etc/udev/rules.d/99-orlan-config.rules "
          "&& sudo udevadm control --reload-rules && sudo udevadm trigger",
          *f.vendor_id, *f.product_id);
    } else {
      d.fix = fmt::format(
          "ModemManager (pid {}) probes {} as if it were a modem. Stop it while you work with "
          "the module:",
          it->pid, f.port);
      d.command = "sudo systemctl stop ModemManager";
    }
    return;
  }
  const auto& holder = f.holders.front();
  if (is_this_tool(holder.name)) {
    d.fix = fmt::format(
        "Another copy of this tool ({}, pid {}) has {} open: close it there, then connect again.",
        holder.name, holder.pid, f.port);
    return;
  }
  d.fix = fmt::format("{} (pid {}) has {} open: close it there, then connect again.", holder.name,
                      holder.pid, f.port);
}

}  // namespace

std::optional<PortHolder> named_holder(const std::vector<PortHolder>& holders) {
  if (holders.empty()) return std::nullopt;
  const auto it =
      std::ranges::find_if(holders, [](const PortHolder& h) { return is_modem_manager(h.name); });
  return it != holders.end() ? *it : holders.front();
}

PortDiagnosis diagnose(PortFacts facts) {
  PortDiagnosis d;
  d.facts = std::move(facts);
  const auto& f = d.facts;
  // Has to precede the `exists` test, since `exists` is false in this case too.
  if (f.closed_folder) {
    // Not "missing": whether it is there cannot be seen from here.
    d.problem = PortProblem::NoPermission;
    explain_permission(d);
  } else if (!f.exists) {
    d.problem = PortProblem::Missing;
    d.fix = fmt::format(
        "{} is not there: the adapter is not plugged in, or was unplugged. Plug it in and choose "
        "it again.",
        f.port);
  } else if (!f.is_char_device || !f.is_tty) {
    // A device that is no terminal (/dev/null) is open to everyone and held
    // by dozens of programs: none of that is what stands in the way.
    d.problem = PortProblem::NotATty;
    d.fix = fmt::format("{} is not a serial port: choose the adapter's port.", f.port);
  } else if (!f.accessible) {
    d.problem = PortProblem::NoPermission;
    explain_permission(d);
  } else if (!f.holders.empty() || f.busy) {
    d.problem = PortProblem::InUse;
    explain_holder(d);
  } else {
    d.problem = PortProblem::None;
    d.fix = fmt::format("Nothing stands in the way of opening {}.", f.port);
  }
  return d;
}

json::Json to_json(const PortDiagnosis& d) {
  const auto& f = d.facts;
  auto or_null = [](const std::optional<std::string>& v) {
    return v ? json::Json(*v) : json::Json(nullptr);
  };
  json::Json holders = json::Json::array();
  for (const auto& h : f.holders) holders.push_back({{"pid", h.pid}, {"name", h.name}});
  json::Json facts = json::Json::object();
  facts["exists"] = f.exists;
  // is_tty starts out true and is not examined for a plain file, hence the combination.
  facts["tty"] = f.is_char_device && f.is_tty;
  facts["closed_folder"] = or_null(f.closed_folder);
  facts["group"] = or_null(f.group);
  // Octal text, such as "0660"; null keeps an unseen node apart from one with mode 0000.
  facts["mode"] =
      f.exists ? json::Json(fmt::format("{:04o}", f.mode & 07777)) : json::Json(nullptr);
  facts["user"] = f.user;
  facts["in_group"] = f.in_group_now;
  facts["listed_in_group"] = f.listed_in_group;
  facts["holders"] = std::move(holders);
  facts["vendor_id"] = or_null(f.vendor_id);
  facts["product_id"] = or_null(f.product_id);

  json::Json out = json::Json::object();
  out["port"] = f.port;
  out["problem"] = problem_code(d.problem);
  out["fix"] = d.fix;
  out["command"] = or_null(d.command);
  out["facts"] = std::move(facts);
  return out;
}

}  // namespace orlan
