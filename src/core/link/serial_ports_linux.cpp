// Port enumeration through libudev. Without a udev daemon the database
// properties are missing, so everything is read from the sysfs parents.
#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/link/serial_ports.hpp"

namespace orlan {
namespace {

// One deleter serves all three handle types: the pointer's type picks the overload, and each gives
// back one reference.
struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// An empty attribute counts as missing, so describe_port moves on to its next label. The value is
// copied because libudev's string lives only as long as the device.
std::optional<std::string> attribute(udev_device* device, const char* name) {
  const char* value = udev_device_get_sysattr_value(device, name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The /dev/serial/by-id link of a port: from udev's DEVLINKS when a udev
// daemon recorded them, else found among the links in the directory.
std::optional<std::string> by_id_link(udev_device* tty, const char* devnode) {
  constexpr std::string_view dir = "/dev/serial/by-id/";
  if (const char* links = udev_device_get_property_value(tty, "DEVLINKS")) {
    std::string_view rest(links);
    while (!rest.empty()) {
      // DEVLINKS is one space-separated string. For "/dev/serial/by-path/a /dev/serial/by-id/b"
      // the first pass rejects the by-path link and cuts it off with its space; the second finds
      // no space, so the link is the whole remainder.
      auto end = rest.find(' ');
      auto link = rest.substr(0, end);
      if (link.starts_with(dir) && link.size() > dir.size()) return std::string(link);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  // Both sides are resolved to real paths, since the links are relative and devnode may be a link
  // itself.
  std::error_code ec;
  const auto target = std::filesystem::canonical(devnode, ec);
  if (ec) return std::nullopt;
  // If the directory does not exist, the constructor sets ec and the loop is never entered, which
  // gives nullopt.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    // A separate error code lets a dangling link be skipped without ending the whole search.
    if (std::filesystem::canonical(it->path(), link_ec) == target && !link_ec) {
      return it->path().string();
    }
  }
  return std::nullopt;
}

// The order of the tests matters: a USB adapter usually hangs off a host controller on the PCI
// bus, so it has a PCI ancestor too and would be taken for a PCI port if that were asked first.
EnumeratedPort classify(udev_device* tty, const char* devnode) {
  EnumeratedPort port{devnode, PortKind::Unknown, std::nullopt, std::nullopt};
  // Parents returned by udev_device_get_parent* belong to the child.
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device")) {
    port.kind = PortKind::Usb;
    port.usb_product = attribute(usb, "product");
    port.usb_manufacturer = attribute(usb, "manufacturer");
    port.usb_serial = attribute(usb, "serial");
    port.vendor_id = attribute(usb, "idVendor");
    port.product_id = attribute(usb, "idProduct");
    port.by_id = by_id_link(tty, devnode);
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
  // libudev returns a negative errno value here, hence strerror(-rc) and not errno.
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
    // A device can vanish between the scan and this lookup; it is skipped and the others are still
    // listed.
    if (!tty) continue;
    const char* devnode = udev_device_get_devnode(tty.get());
    if (devnode == nullptr) continue;
    // Ports of unknown kind are kept here; describe_port is what drops them.
    ports.push_back(classify(tty.get(), devnode));
  }
  return ports;
}

}  // namespace orlan
