/*
 * Checks how an enumerated serial port becomes a list entry: describe_port turns an EnumeratedPort
 * into a PortInfo or into nothing, and to_json turns a PortInfo into text. The first test compares
 * whole PortInfo values, so a field that is wrongly filled or left unset fails its row.
 */
#include "core/link/serial_ports.hpp"

#include <gtest/gtest.h>

namespace orlan {
namespace {

TEST(DescribePortTest, LabelsAndIdentity) {
  struct Case {
    const char* what;
    EnumeratedPort port;
    std::optional<PortInfo> expected;
  };
  EnumeratedPort full{"/dev/ttyUSB0", PortKind::Usb, "FT232R USB UART", "FTDI"};
  full.usb_serial = "A10K3ZQ9";
  full.vendor_id = "0403";
  full.product_id = "6001";
  full.by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ9-if00-port0";
  PortInfo full_info{"/dev/ttyUSB0", "FT232R USB UART"};
  full_info.by_id = full.by_id;
  full_info.serial_number = "A10K3ZQ9";
  full_info.vendor_id = "0403";
  full_info.product_id = "6001";

  // The first label string is missing here, so the description falls back to the second, "Acme". A
  // USB port with neither string gets the fixed text "USB serial", while other known kinds get no
  // description.
  EnumeratedPort odd_ids{"/dev/ttyUSB1", PortKind::Usb, std::nullopt, "Acme"};
  odd_ids.vendor_id = "10C4";
  odd_ids.product_id = "ea6";  // not four digits: unknown
  PortInfo odd_info{"/dev/ttyUSB1", "Acme"};
  odd_info.vendor_id = "10c4";

  const std::vector<Case> cases = {
      {"USB with everything", full, full_info},
      {"USB ids are lower-cased, malformed ones dropped", odd_ids, odd_info},
      {"USB without strings",
       {"/dev/ttyACM0", PortKind::Usb, std::nullopt, std::nullopt},
       PortInfo{"/dev/ttyACM0", "USB serial"}},
      {"PCI",
       {"/dev/ttyS0", PortKind::Pci, std::nullopt, std::nullopt},
       PortInfo{"/dev/ttyS0", std::nullopt}},
      {"Bluetooth",
       {"/dev/rfcomm0", PortKind::Bluetooth, std::nullopt, std::nullopt},
       PortInfo{"/dev/rfcomm0", std::nullopt}},
      {"unknown kinds are left out",
       {"/dev/ttyS9", PortKind::Unknown, std::nullopt, std::nullopt},
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_port(c.port), c.expected) << c.what;
}

TEST(DescribePortTest, JsonKeepsTheListShapeAndAddsTheIdentity) {
  PortInfo port{"/dev/ttyUSB0", "FT232R USB UART"};
  port.serial_number = "A10K3ZQ9";
  // The dump is compared as text, so the key order counts too, and an unset field must show up as
  // null.
  EXPECT_EQ(to_json(port).dump(),
            R"({"name":"/dev/ttyUSB0","description":"FT232R USB UART","by_id":null,)"
            R"("serial_number":"A10K3ZQ9","vendor_id":null,"product_id":null})");
}

}  // namespace
}  // namespace orlan
