// Paths of this module and of the child executable (UTF-16).
//
// init_module_folder_path derives the module's folder, with its trailing
// separator, from the handle the module entry stored. Host thread only.
#pragma once

#include <string>

namespace zevu_zadi {

class public_info_mgr {
  public:
    static public_info_mgr& instance();

    // True once the module folder is known; a failure is retried next call.
    static bool init_module_folder_path();

    // Forgets the folder, so the next init computes it again.
    static void ResetForTesting();

    const std::u16string& module_folder_path() const { return module_folder_path_; }

    // Filled by the child launch.
    std::u16string load_file_path;
    std::u16string load_file_name;

  private:
    public_info_mgr() = default;
    std::u16string module_folder_path_;
};

}  // namespace zevu_zadi
