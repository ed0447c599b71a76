#pragma once

#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace kesto::test {

// A folder of its own under the system's temporary folder, removed with this object.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string const& prefix = "kesto-e2e-")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TemporaryFolder()
    {
        if (m_path.empty())
            return;
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }

    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    // Empty when the folder could not be made.
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}
