#pragma once
// The port list: every serial port of the computer with a readable label.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/base/strict_json.hpp"
#include "core/errors/wire_error.hpp"

namespace orlan {

struct PortInfo {
  std::string name;                        // device path; what connect takes
  std::optional<std::string> description;  // null for ports without one
  // The adapter's own identity, which stays when the kernel numbers it
  // differently: the /dev/serial/by-id link udev made for it, the USB serial
  // number, and the vendor and product ids (4 lower-case hex digits). Each
  // is null when unknown.
  std::optional<std::string> by_id{};
  std::optional<std::string> serial_number{};
  std::optional<std::string> vendor_id{};
  std::optional<std::string> product_id{};
  friend bool operator==(const PortInfo&, const PortInfo&) = default;
};

json::Json to_json(const PortInfo& port);

enum class PortKind { Usb, Pci, Bluetooth, Unknown };

// One port as the platform enumerates it.
struct EnumeratedPort {
  std::string name;
  PortKind kind = PortKind::Unknown;
  std::optional<std::string> usb_product;
  std::optional<std::string> usb_manufacturer;
  std::optional<std::string> usb_serial{};
  std::optional<std::string> vendor_id{};   // as sysfs gives it (idVendor)
  std::optional<std::string> product_id{};  // idProduct
  std::optional<std::string> by_id{};
};

// The label rule: USB product, else manufacturer, else "USB serial"; PCI and
// Bluetooth ports have none; ports of unknown kind are left out. The identity
// fields are copied; ids that are not 4 hex digits count as unknown.
std::optional<PortInfo> describe_port(const EnumeratedPort& port);

// Asks the platform (udev) for all serial ports, in its order.
std::expected<std::vector<EnumeratedPort>, std::string> enumerate_ports();

// enumerate_ports + describe_port, as the `list_ports` command answers.
std::expected<std::vector<PortInfo>, SerialError> list_ports();

}  // namespace orlan
