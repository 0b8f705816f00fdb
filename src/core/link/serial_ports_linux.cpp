// Port enumeration through libudev. Without a udev daemon the database
// properties are missing, so everything is read from the sysfs parents.
#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/link/serial_ports.hpp"

namespace orlan {
namespace {

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::optional<std::string> attribute(udev_device* device, const char* name) {
  const char* value = udev_device_get_sysattr_value(device, name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

EnumeratedPort classify(udev_device* tty, const char* devnode) {
  EnumeratedPort port{devnode, PortKind::Unknown, std::nullopt, std::nullopt};
  // Parents returned by udev_device_get_parent* belong to the child.
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device")) {
    port.kind = PortKind::Usb;
    port.usb_product = attribute(usb, "product");
    port.usb_manufacturer = attribute(usb, "manufacturer");
  } else if (udev_device_get_parent_with_subsystem_devtype(tty, "pci", nullptr) != nullptr) {
    port.kind = PortKind::Pci;
  } else if (udev_device_get_parent_with_subsystem_devtype(tty, "bluetooth", nullptr) != nullptr ||
             std::strncmp(udev_device_get_sysname(tty), "rfcomm", 6) == 0) {
    port.kind = PortKind::Bluetooth;
  }
  return port;
}

}  // namespace

std::expected<std::vector<EnumeratedPort>, std::string> enumerate_ports() {
  UdevPtr<udev> context(udev_new());
  if (!context) return std::unexpected(std::string("could not open udev: ") + std::strerror(errno));
  UdevPtr<udev_enumerate> scan(udev_enumerate_new(context.get()));
  if (!scan) return std::unexpected(std::string("could not enumerate: ") + std::strerror(errno));
  if (int rc = udev_enumerate_add_match_subsystem(scan.get(), "tty"); rc < 0) {
    return std::unexpected(std::string("could not enumerate: ") + std::strerror(-rc));
  }
  if (int rc = udev_enumerate_scan_devices(scan.get()); rc < 0) {
    return std::unexpected(std::string("could not enumerate: ") + std::strerror(-rc));
  }
  std::vector<EnumeratedPort> ports;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan.get())) {
    UdevPtr<udev_device> tty(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!tty) continue;
    const char* devnode = udev_device_get_devnode(tty.get());
    if (devnode == nullptr) continue;
    ports.push_back(classify(tty.get(), devnode));
  }
  return ports;
}

}  // namespace orlan
