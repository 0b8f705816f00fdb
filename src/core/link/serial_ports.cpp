/*
 * Builds the port list from what the platform reports. list_ports fetches the raw ports and passes
 * each through describe_port, which either labels it or drops it; a failed enumeration ends the
 * call with ListPortsFailed. to_json then writes one described port as an object in which unknown
 * fields stay present as null.
 */
#include "core/link/serial_ports.hpp"

#include <cctype>

namespace orlan {

namespace {

json::Json or_null(const std::optional<std::string>& value) {
  return value ? json::Json(*value) : json::Json(nullptr);
}

// A USB id as four lower-case hex digits; anything else is unknown.
std::optional<std::string> usb_id(const std::optional<std::string>& raw) {
  // Exactly four digits: "1A2B" becomes "1a2b", while "1A2" and "12G4" both count as unknown.
  if (!raw || raw->size() != 4) return std::nullopt;
  std::string id;
  for (char c : *raw) {
    // Without the cast, a negative char would be undefined behaviour in isxdigit and tolower.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return id;
}

}  // namespace

json::Json to_json(const PortInfo& port) {
  json::Json out = json::Json::object();
  out["name"] = port.name;
  out["description"] = or_null(port.description);
  out["by_id"] = or_null(port.by_id);
  out["serial_number"] = or_null(port.serial_number);
  out["vendor_id"] = or_null(port.vendor_id);
  out["product_id"] = or_null(port.product_id);
  return out;
}

std::optional<PortInfo> describe_port(const EnumeratedPort& port) {
  PortInfo info{port.name, std::nullopt};
  // Set before the switch, so PCI and Bluetooth ports carry it too.
  info.by_id = port.by_id;
  switch (port.kind) {
    case PortKind::Usb:
      // Tests presence, not content: a product that is present but empty still wins over the
      // manufacturer.
      info.description = port.usb_product        ? port.usb_product
                         : port.usb_manufacturer ? port.usb_manufacturer
                                                 : std::optional<std::string>("USB serial");
      info.serial_number = port.usb_serial;
      info.vendor_id = usb_id(port.vendor_id);
      info.product_id = usb_id(port.product_id);
      return info;
    case PortKind::Pci:
    case PortKind::Bluetooth: return info;
    case PortKind::Unknown: break;
  }
  return std::nullopt;
}

std::expected<std::vector<PortInfo>, SerialError> list_ports() {
  auto ports = enumerate_ports();
  if (!ports) return std::unexpected(serial_error::ListPortsFailed{ports.error()});
  std::vector<PortInfo> out;
  for (const auto& p : *ports) {
    // If every port is dropped, the answer is an empty list, not an error.
    if (auto info = describe_port(p)) out.push_back(std::move(*info));
  }
  return out;
}

}  // namespace orlan
