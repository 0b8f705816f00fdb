#include "core/link/serial_ports.hpp"

namespace orlan {

json::Json to_json(const PortInfo& port) {
  json::Json out = json::Json::object();
  out["name"] = port.name;
  out["description"] = port.description ? json::Json(*port.description) : json::Json(nullptr);
  return out;
}

std::optional<PortInfo> describe_port(const EnumeratedPort& port) {
  switch (port.kind) {
    case PortKind::Usb:
      if (port.usb_product) return PortInfo{port.name, port.usb_product};
      if (port.usb_manufacturer) return PortInfo{port.name, port.usb_manufacturer};
      return PortInfo{port.name, "USB serial"};
    case PortKind::Pci:
    case PortKind::Bluetooth: return PortInfo{port.name, std::nullopt};
    case PortKind::Unknown: break;
  }
  return std::nullopt;
}

std::expected<std::vector<PortInfo>, SerialError> list_ports() {
  auto ports = enumerate_ports();
  if (!ports) return std::unexpected(serial_error::ListPortsFailed{ports.error()});
  std::vector<PortInfo> out;
  for (const auto& p : *ports) {
    if (auto info = describe_port(p)) out.push_back(std::move(*info));
  }
  return out;
}

}  // namespace orlan
