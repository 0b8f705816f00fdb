#pragma once
// An application handle for tests: the configuration directory is a given
// path (or a given failure), every file dialog is answered with a preset
// path or with "cancelled", and each dialog request is recorded. Events are
// dropped. Used from one task at a time.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/app_handle.hpp"

namespace orlan::test {

class FakeDialogApp : public AppHandle {
 public:
  enum class DialogKind { Open, Save };
  struct DialogRequest {
    DialogKind kind;
    FileFilter filter;
    std::string default_name;  // empty for open dialogs
  };

  explicit FakeDialogApp(std::expected<std::filesystem::path, std::string> app_dir)
      : app_dir_(std::move(app_dir)) {}

  // What the next dialogs answer; nothing means the user cancels.
  std::optional<std::filesystem::path> dialog_answer;
  std::vector<DialogRequest> dialogs;

  void emit(std::string_view, json::Json) override {}

  std::expected<std::filesystem::path, std::string> app_config_dir() const override {
    return app_dir_;
  }

  Task<std::optional<std::filesystem::path>> pick_file_to_open(FileFilter filter) override {
    dialogs.push_back({DialogKind::Open, std::move(filter), {}});
    co_return dialog_answer;
  }

  Task<std::optional<std::filesystem::path>> pick_file_to_save(FileFilter filter,
                                                               std::string default_name) override {
    dialogs.push_back({DialogKind::Save, std::move(filter), std::move(default_name)});
    co_return dialog_answer;
  }

 private:
  std::expected<std::filesystem::path, std::string> app_dir_;
};

}  // namespace orlan::test
