/*
 * Checks the port list and the plug watch against USB serial adapters that exist only in a
 * umockdev testbed. One test lists the ports directly and compares every field. The other starts a
 * watch on a runtime, adds and removes adapters from the test thread, and waits for the lists the
 * callback hands over. Those lists are collected under a mutex and kept in order, so each step can
 * ask for the list it should have caused.
 */
#include "core/link/port_watch.hpp"

#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "core/base/runtime.hpp"
#include "core/link/serial_ports.hpp"

namespace orlan {
namespace {

using namespace std::chrono_literals;

// A mocked sysfs and udev; the devices added to it are what libudev sees.
class Testbed {
 public:
  Testbed() : bed_(umockdev_testbed_new()) {}
  ~Testbed() { g_object_unref(bed_); }
  Testbed(const Testbed&) = delete;
  Testbed& operator=(const Testbed&) = delete;

  // A USB serial adapter: the USB device and its tty. Returns the tty's path.
  std::string add_adapter(const char* usb_name, const char* tty_name, const char* serial) {
    // Attributes and properties are two separate lists, each closed by a null. The tty below has
    // no attributes, so its first null closes an empty list, and passing `usb` makes it a child of
    // the USB device.
    gchar* usb =
        umockdev_testbed_add_device(bed_, "usb", usb_name, nullptr,
                                    // attributes
                                    "idVendor", "0403", "idProduct", "6001", "serial", serial,
                                    "product", "FT232R USB UART", "manufacturer", "FTDI", nullptr,
                                    // properties
                                    "DEVTYPE", "usb_device", nullptr);
    const std::string devname = std::string("/dev/") + tty_name;
    const std::string links = std::string("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_") + serial +
                              "-if00-port0 /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
    gchar* tty = umockdev_testbed_add_device(bed_, "tty", tty_name, usb, nullptr, "DEVNAME",
                                             devname.c_str(), "DEVLINKS", links.c_str(), nullptr);
    std::string path = tty;
    // Both paths were allocated by the library and belong to the caller, so the tty's is copied
    // before it is freed.
    g_free(tty);
    g_free(usb);
    return path;
  }

  void uevent(const std::string& syspath, const char* action) {
    umockdev_testbed_uevent(bed_, syspath.c_str(), action);
  }
  void remove(const std::string& syspath) { umockdev_testbed_remove_device(bed_, syspath.c_str()); }

 private:
  UMockdevTestbed* bed_;
};

// What the watch reported, for the test thread to wait on.
class Reports {
 public:
  void add(std::vector<PortInfo> ports) {
    std::lock_guard lock(mutex_);
    lists_.push_back(std::move(ports));
    changed_.notify_all();
  }
  // Counts from 1 and returns that very list, even if later ones have come in. After five seconds
  // it fails the test and returns an empty list.
  std::vector<PortInfo> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 5s, [&] { return lists_.size() >= count; })) {
      ADD_FAILURE() << "no port list number " << count;
      return {};
    }
    return lists_[count - 1];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<PortInfo>> lists_;
};

class UdevTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running.
    if (!umockdev_in_mock_environment()) GTEST_SKIP() << "run under umockdev-wrapper";
  }
  Testbed bed;
};

TEST_F(UdevTest, AUsbAdapterIsListedWithItsIdentity) {
  bed.add_adapter("1-1", "ttyUSB0", "A10K3ZQ9");
  auto ports = list_ports();
  ASSERT_TRUE(ports);
  PortInfo expected{"/dev/ttyUSB0", "FT232R USB UART"};
  expected.by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ9-if00-port0";
  expected.serial_number = "A10K3ZQ9";
  expected.vendor_id = "0403";
  expected.product_id = "6001";
  EXPECT_EQ(*ports, std::vector<PortInfo>{expected});
}

TEST_F(UdevTest, TheWatchFollowsPluggingAndUnplugging) {
  Runtime runtime(2);
  Reports reports;
  auto watch = PortWatch::start(
      runtime.executor(), [&](std::vector<PortInfo> ports) { reports.add(std::move(ports)); });
  ASSERT_TRUE(watch) << watch.error();

  // Adding a device to the testbed announces it.
  const auto first = bed.add_adapter("1-1", "ttyUSB0", "A10K3ZQ9");
  auto listed = reports.wait_for(1);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].serial_number, "A10K3ZQ9");

  const auto second = bed.add_adapter("1-2", "ttyUSB1", "B20L4AR0");
  listed = reports.wait_for(2);
  ASSERT_EQ(listed.size(), 2u);

  // The event only announces the removal; the second call takes the device out of the testbed.
  bed.uevent(first, "remove");
  bed.remove(first);
  listed = reports.wait_for(3);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "/dev/ttyUSB1");

  bed.uevent(second, "change");  // not a port coming or going: no report of its own
  bed.uevent(second, "remove");
  bed.remove(second);
  // If "change" had caused a report, list 4 would still hold ttyUSB1 and not be empty.
  EXPECT_TRUE(reports.wait_for(4).empty());

  // The watch ends first, while the runtime it was started on and the reports its callback refers
  // to still exist.
  watch->reset();
  runtime.stop();
}

}  // namespace
}  // namespace orlan
