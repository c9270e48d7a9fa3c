// A sweep's hold on its folder: one sweep at a time writes its cases' results and its
// summary there. The hold is a lock the system keeps on a file in the folder for as long as
// the process lives, so a sweep that was killed leaves nothing behind that stops the next.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace zelhost {

class FolderLock {
public:
    // The folder held, or nothing and why: "another sweep (process 1234) holds ...".
    static std::unique_ptr<FolderLock> take(const std::filesystem::path& folder, std::string& error);
    virtual ~FolderLock() = default;
};

}  // namespace zelhost
